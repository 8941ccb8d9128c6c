// Attribute reads per second through KTR7DS, with one client and with four at once, beside the
// device library's own rate on the same simulated adapter and beside Tango's reference server,
// TangoTest. The servers run as their own processes without a database on loopback ports; each
// client is a thread with its own device proxies and reads from the device, not from the polling
// cache, so that every read of Uptime is an exchange with the KTR-7.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <tango.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KTR-7.h"
#include "Ostrel.h"
#include "support/process.h"

namespace {

// A TCP port on the loopback address that nothing listens on now.
int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        std::perror("a free port");
        std::exit(1);
    }
    close(probe);
    return ntohs(address.sin_port);
}

// A server with one device and no database, from the first benchmark that needs it to the
// end: KTR7DS with its device at slot 0, or TangoTest. Its standard output is dropped; what it
// writes to standard error shows.
class Server {
  public:
    Server(const char *program, std::string device)
        : device_(std::move(device)),
          port_(FreePort()),
          server_(program, Arguments(program, device_, port_), {}, Redirected()) {
        if (!server_.failure().empty()) {
            std::fprintf(stderr, "%s: %s\n", program, server_.failure().c_str());
            std::exit(1);
        }
        std::string address = Address();
        Tango::DeviceProxy proxy(address);
        for (int attempt = 0;; ++attempt) {
            try {
                proxy.ping();
                return;
            } catch (Tango::DevFailed &) {
                if (attempt == 300) {
                    std::fprintf(stderr, "%s did not answer\n", program);
                    std::exit(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    ~Server() {
        server_.Signal(SIGTERM);
        server_.Wait(-1);
    }

    std::string Address() const {
        return "tango://127.0.0.1:" + std::to_string(port_) + "/" + device_ + "#dbase=no";
    }

  private:
    static std::vector<std::string> Arguments(const char *program, const std::string &device,
                                              int port) {
        return {program,
                "bench",
                "-nodb",
                "-dlist",
                device,
                "-ORBendPoint",
                "giop:tcp:127.0.0.1:" + std::to_string(port)};
    }
    static testsupport::Redirection Redirected() {
        testsupport::Redirection redirection = testsupport::OutputTo("/dev/null");
        redirection.shared_error = true;
        return redirection;
    }

    std::string device_;
    int port_;
    testsupport::Child server_;
};

const Server &TheServer() {
    static const Server server(KTR7DS_PROGRAM, "bench/ktr7/0");
    return server;
}

const Server &TheReferenceServer() {
    static const Server server(TANGOTEST_PROGRAM, "bench/tangotest/0");
    return server;
}

// Reads of one attribute from the device (not the polling cache), timed one by one.
class Reader {
  public:
    Reader(const Server &server, const char *attribute)
        : address_(server.Address()), proxy_(address_), attribute_(attribute) {
        proxy_.set_source(Tango::DEV);
    }
    void Read() {
        const auto start = std::chrono::steady_clock::now();
        Tango::DeviceAttribute reading = proxy_.read_attribute(attribute_);
        double value = 0.0;
        reading >> value;
        benchmark::DoNotOptimize(value);
        busy_ += std::chrono::steady_clock::now() - start;
    }
    double ReadsPerSecond(benchmark::IterationCount reads) const {
        return static_cast<double>(reads) / std::chrono::duration<double>(busy_).count();
    }

  private:
    std::string address_;  // Tango's proxy takes it by non-const reference
    Tango::DeviceProxy proxy_;
    std::string attribute_;
    std::chrono::steady_clock::duration busy_{};
};

void LibraryGetUptime(benchmark::State &state) {
    if (Ostrel_Open() != 0) state.SkipWithError("Ostrel_Open failed");
    double seconds = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KTR_7_GetUptime(&seconds));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LibraryGetUptime);

void ServerReadUptime(benchmark::State &state) {
    std::string address = TheServer().Address();
    Tango::DeviceProxy proxy(address);
    proxy.set_source(Tango::DEV);
    double seconds = 0.0;
    for (auto _ : state) {
        Tango::DeviceAttribute reading = proxy.read_attribute("Uptime");
        reading >> seconds;
        benchmark::DoNotOptimize(seconds);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ServerReadUptime)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

// KTR7DS's Uptime and TangoTest's double_scalar read alternately by each client, so that both
// servers see the same load on the machine; the counters give each server's reads per second
// (per client, summed over the clients) and KTR7DS's rate over TangoTest's.
void ServerAgainstTangoTest(benchmark::State &state) {
    if (*TANGOTEST_PROGRAM == '\0') {
        state.SkipWithError("TangoTest is not installed (Debian: tango-test)");
        return;
    }
    Reader ktr7ds(TheServer(), "Uptime");
    Reader reference(TheReferenceServer(), "double_scalar");
    for (auto _ : state) {
        ktr7ds.Read();
        reference.Read();
    }
    const double ours = ktr7ds.ReadsPerSecond(state.iterations());
    const double theirs = reference.ReadsPerSecond(state.iterations());
    state.counters["KTR7DS_reads/s"] = ours;
    state.counters["TangoTest_reads/s"] = theirs;
    state.counters["ratio"] = benchmark::Counter(ours / theirs, benchmark::Counter::kAvgThreads);
}
BENCHMARK(ServerAgainstTangoTest)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
