// Static-file confinement: whatever request path comes in, resolve_static_path names a file
// inside the web root or nothing. The root is a small tree made once under /tmp, with links that
// point out of it, into it, and in a loop; only the path varies between runs.
//
// Input: the request path as received (percent-encoded or not).
#include "support.h"

#include "http/static_files.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path base;          // the tree made for this run
std::string root;       // base/dist, as handed to resolve_static_path
std::string real_root;  // its canonical form
std::string real_base;

void remove_tree()
{
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

constexpr std::string_view tree_prefix = "cellgate-fuzz-static-";

// Trees of runs that ended in a finding are still there (no exit handler runs then); the process
// id in the name tells whether their run is over.
void remove_stale_trees()
{
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator("/tmp")) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(tree_prefix))
                continue;
            const long pid = std::strtol(name.c_str() + tree_prefix.size(), nullptr, 10);
            std::error_code ignored;
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), ignored);
        }
    } catch (const fs::filesystem_error&) {
        // Another run removed one at the same time: nothing left to do here.
    }
}

void make_tree()
{
    remove_stale_trees();
    std::string name = "/tmp/" + std::string(tree_prefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    base = name;
    std::atexit(remove_tree);

    fs::create_directories(base / "dist/assets");
    fs::create_directories(base / "dist/docs");
    fs::create_directories(base / "dist/empty");
    fs::create_directories(base / "secret");
    std::ofstream(base / "dist/index.html") << "index";
    std::ofstream(base / "dist/assets/app.js") << "js";
    std::ofstream(base / "dist/assets/a b%.css") << "css";
    std::ofstream(base / "dist/docs/index.html") << "docs";
    std::ofstream(base / "secret/key.txt") << "secret";
    std::ofstream(base / "secret/index.html") << "secret index";
    std::ofstream(base / "dist-other.txt") << "beside the root"; // shares the root's prefix
    fs::create_symlink(base / "secret/key.txt", base / "dist/link.txt");
    fs::create_symlink(base / "secret", base / "dist/outside");
    fs::create_symlink("../dist-other.txt", base / "dist/sibling.txt");
    fs::create_symlink("assets/app.js", base / "dist/inside.js");
    fs::create_symlink(".", base / "dist/self");
    fs::create_symlink("loop", base / "dist/loop");
    fs::create_symlink("..", base / "dist/up");

    root = (base / "dist").string();
    real_root = fs::canonical(root).string();
    real_base = fs::canonical(base).string();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    make_tree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> file = http::resolve_static_path(root, path);
    if (!file)
        return 0;

    FUZZ_CHECK(*file == real_root || file->starts_with(real_root + "/"));
    // A canonical name: nothing that could lead back out once it is used.
    FUZZ_CHECK(file->find("/../") == std::string::npos && !file->ends_with("/.."));
    FUZZ_CHECK(file->find("/./") == std::string::npos && file->find("//") == std::string::npos);
    FUZZ_CHECK(file->find('\0') == std::string::npos);
    FUZZ_CHECK(!file->starts_with(real_base + "/secret"));
    FUZZ_CHECK(*file != real_base + "/dist-other.txt");
    (void)http::mime_type(*file);
    return 0;
}
