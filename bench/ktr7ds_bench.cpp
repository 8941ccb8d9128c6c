// Attribute reads per second through KTR7DS, with one client and with four at once, beside the
// device library's own rate on the same simulated adapter. The server runs as its own process
// without a database on a loopback port; each client is a thread with its own device proxy and
// reads Uptime from the device, not from the polling cache, so that every read is an exchange.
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

// KTR7DS with one device at slot 0, from the first benchmark that needs it to the end. Its
// standard output is dropped; what it writes to standard error shows.
class Server {
  public:
    Server() : port_(FreePort()), server_(KTR7DS_PROGRAM, Arguments(port_), {}, Redirected()) {
        if (!server_.failure().empty()) {
            std::fprintf(stderr, "KTR7DS: %s\n", server_.failure().c_str());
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
                    std::fprintf(stderr, "KTR7DS did not answer\n");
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
        return "tango://127.0.0.1:" + std::to_string(port_) + "/bench/ktr7/0#dbase=no";
    }

  private:
    static std::vector<std::string> Arguments(int port) {
        return {KTR7DS_PROGRAM,
                "bench",
                "-nodb",
                "-dlist",
                "bench/ktr7/0",
                "-ORBendPoint",
                "giop:tcp:127.0.0.1:" + std::to_string(port)};
    }
    static testsupport::Redirection Redirected() {
        testsupport::Redirection redirection = testsupport::OutputTo("/dev/null");
        redirection.shared_error = true;
        return redirection;
    }

    int port_;
    testsupport::Child server_;
};

const Server &TheServer() {
    static const Server server;
    return server;
}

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

}  // namespace

BENCHMARK_MAIN();
