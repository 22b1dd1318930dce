// Cell locking: the request of /api/lock_cell, the forcing mode, the command sequences of
// /api/lock_cell and /api/unlock_cell, and their bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

inline constexpr std::size_t max_cell_lock_value_bytes = 31;

// The three texts of a lock request; arfcn and pci hold decimal digits only, or nothing.
struct CellLockRequest {
    std::string technology;
    std::string arfcn;
    std::string pci;
};

// Each value is the quoted text after the key's colon (the plain scan of json_get_raw_string),
// taken when it has at most 31 bytes; an arfcn or pci that is not all decimal digits is empty.
CellLockRequest read_cell_lock_request(std::string_view body);

// "16" (NR) when the technology contains "5G", "NR", "5g" or "nr", else "12" (LTE).
std::string_view forcing_mode(std::string_view technology);

// Radio off, clear the cell lock of both technologies, force the requested cell (empty
// positions stay empty), radio on, drop the data context. No result is looked at.
std::vector<std::string> lock_cell_commands(const CellLockRequest& request);

// Radio off, clear the cell lock of both technologies, radio on, drop the data context.
std::vector<std::string> unlock_cell_commands();

inline constexpr std::string_view lock_cell_body =
    R"({"Code":0,"Error":"","Data":{"success":true,"message":"小区锁定成功"}})";
inline constexpr std::string_view unlock_cell_body =
    R"({"Code":0,"Error":"","Data":{"success":true,"message":"小区解锁成功"}})";

} // namespace radio
