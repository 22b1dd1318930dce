// The floor of the dashboard benchmark: the telephony round trips one GET /api/info cannot do
// without, made with the daemon's own library (GIO, blocking calls on a private connection to
// the system bus) and nothing else: no HTTP, no files, no reply parsing. /api/info starts no
// process, so these calls are its whole unavoidable cost.
//
//     bench_dbus_floor ITERATIONS                time the floor alone
//     bench_dbus_floor ITERATIONS PORT PATH      pair each floor iteration with one GET PATH
//                                                on 127.0.0.1:PORT (one keep-alive connection)
//
// In pairs the order swaps every pair, so the daemon and the floor meet the same state of the
// machine; the medians of each side's times and of the pairs' ratios are what count. One JSON
// line, microseconds:
//     {"floor_us":...,"floor_mean_us":...,"http_us":...,"http_mean_us":...,"pair_ratio":...,
//      "calls_per_iteration":9,"iterations":...}
//
// The bus is DBUS_SYSTEM_BUS_ADDRESS; the telephony daemon must answer on it (the simulator).
#include <gio/gio.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Call {
    const char* path;
    const char* interface;
    const char* method;
    const char* at_command; // the single string argument of SendAtcmd, else null
};

// In the order the dashboard makes them: the data card, the signal strength, the four one-shot
// AT queries (IMEI, ICCID, IMSI, radio state), the radio settings, the serving cell, the QoS
// query.
constexpr Call calls[] = {
    {"/", "org.ofono.Manager", "GetDataCard", nullptr},
    {"/ril_0", "org.ofono.NetworkRegistration", "GetProperties", nullptr},
    {"/ril_0", "org.ofono.Modem", "SendAtcmd", "AT+SPIMEI?"},
    {"/ril_0", "org.ofono.Modem", "SendAtcmd", "AT+CCID"},
    {"/ril_0", "org.ofono.Modem", "SendAtcmd", "AT+CIMI"},
    {"/ril_0", "org.ofono.Modem", "SendAtcmd", "AT+CFUN?"},
    {"/ril_0", "org.ofono.RadioSettings", "GetProperties", nullptr},
    {"/ril_0", "org.ofono.NetworkMonitor", "GetServingCellInformation", nullptr},
    {"/ril_0", "org.ofono.Modem", "SendAtcmd", "AT+CGEQOSRDP"},
};

[[noreturn]] void fail(const std::string& text)
{
    std::fprintf(stderr, "bench_dbus_floor: %s\n", text.c_str());
    std::exit(1);
}

void floor_iteration(GDBusConnection* bus)
{
    for (const Call& call : calls) {
        GError* error = nullptr;
        GVariant* args = call.at_command ? g_variant_new("(s)", call.at_command) : nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.ofono", call.path, call.interface,
                                                      call.method, args, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply)
            fail(std::string(call.interface) + "." + call.method + " failed: " +
                 (error ? error->message : "?"));
        g_variant_unref(reply);
    }
}

// A minimal HTTP/1.1 client on one keep-alive connection: GET, then read the head and exactly
// Content-Length bytes of body.
class HttpClient {
public:
    HttpClient(int port, std::string path) : request_("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("cannot connect to the daemon");
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~HttpClient() { ::close(fd_); }

    void get()
    {
        if (::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request_.size()))
            fail("cannot send the request");
        std::size_t head_end;
        while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
            read_more();
        const std::string head = buffer_.substr(0, head_end);
        if (head.compare(0, 12, "HTTP/1.1 200") != 0)
            fail("the daemon answered: " + head.substr(0, head.find('\r')));
        std::size_t length = 0;
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos)
            fail("a reply without Content-Length");
        length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        const std::size_t total = head_end + 4 + length;
        while (buffer_.size() < total)
            read_more();
        buffer_.erase(0, total);
    }

private:
    void read_more()
    {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            fail("the daemon closed the connection");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }

    int fd_ = -1;
    std::string request_;
    std::string buffer_;
};

template <typename Body> double timed(Body body)
{
    const Clock::time_point start = Clock::now();
    body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
    if (iterations <= 0 || (argc != 2 && argc != 4)) {
        std::fputs("usage: bench_dbus_floor ITERATIONS [PORT PATH]\n", stderr);
        return 2;
    }
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address)
        fail(std::string("no system bus: ") + error->message);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus)
        fail(std::string("cannot connect: ") + error->message);
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    HttpClient* http = argc == 4 ? new HttpClient(std::atoi(argv[2]), argv[3]) : nullptr;

    // A single iteration is the call check: exactly the calls, nothing before them.
    if (iterations > 1)
        for (int i = 0; i < iterations / 10 + 1; ++i) {
            floor_iteration(bus);
            if (http)
                http->get();
        }

    std::vector<double> floor, daemon, ratios;
    for (int i = 0; i < iterations; ++i) {
        if (http && i % 2)
            daemon.push_back(timed([&] { http->get(); }));
        floor.push_back(timed([&] { floor_iteration(bus); }));
        if (http && i % 2 == 0)
            daemon.push_back(timed([&] { http->get(); }));
        if (http)
            ratios.push_back(daemon.back() / floor.back());
    }

    std::printf("{\"floor_us\":%.2f,\"floor_mean_us\":%.2f,\"http_us\":%.2f,\"http_mean_us\":%.2f,"
                "\"pair_ratio\":%.4f,\"calls_per_iteration\":%zu,\"iterations\":%d}\n",
                median(floor), mean(floor), median(daemon), mean(daemon), median(ratios),
                std::size(calls), iterations);
    delete http;
    g_object_unref(bus);
    return 0;
}
