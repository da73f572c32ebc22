// Rate accuracy over loopback: sends a known number of bytes at a steady rate
// through a local TCP connection while sampling every 500 ms exactly as the
// meter does (read the table once, feed the arithmetic), and compares each
// steady incoming rate with
//   - the rate the bench sent (payload only), and
//   - the rate from the bench's own reads of /proc/net/dev around the sample,
//     which also holds every other program's traffic on this machine.
// Usage: bandwidth_bench_accuracy [MB/s = 20] [seconds = 10]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/c_ip_helper.h"
#include "core/meter_model.h"

namespace {

using Clock = std::chrono::steady_clock;

// Independent of the reader under test: sum of the received bytes column.
long long ProcReceived() {
    std::ifstream file("/proc/net/dev");
    std::string line;
    std::getline(file, line);
    std::getline(file, line);
    long long total = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line.substr(line.find(':') + 1));
        long long bytes = 0;
        fields >> bytes;
        total += bytes;
    }
    return total;
}

int ListenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytesPerSecond = argc > 1 ? std::atof(argv[1]) : 20.0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const double bytesPerSecond = megabytesPerSecond * 1e6;

    int port = 0;
    const int listener = ListenLoopback(port);
    std::atomic<long long> received{0};
    std::thread receiver([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            received += got;
        }
        ::close(fd);
    });
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }

    // Paced sender: by time t it has sent bytesPerSecond * t, in chunks of 16 kB.
    std::atomic<bool> done{false};
    long long sent = 0;
    const auto start = Clock::now();
    std::thread pacer([&] {
        std::vector<char> chunk(16384, 'x');
        while (true) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= seconds)
                break;
            const long long due = static_cast<long long>(bytesPerSecond * elapsed);
            while (sent < due) {
                const ssize_t put = ::write(sender, chunk.data(), std::min<std::size_t>(chunk.size(), due - sent));
                if (put <= 0)
                    return;
                sent += put;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });

    CIpHelper helper;
    MeterModel model;
    std::printf("sample  meter_kBps  sent_kBps  err_vs_sent%%  proc_kBps  err_vs_proc%%\n");
    std::vector<double> errorsVsSent, errorsVsProc;
    long long procBefore = ProcReceived();
    auto procTime = Clock::now();
    auto tick = start;
    for (int sample = 1; !done || sample <= 2; ++sample) {
        tick += std::chrono::milliseconds(500);
        std::this_thread::sleep_until(tick);
        const auto interfaces = helper.Interfaces();
        const auto now = Clock::now();
        model.AddSample(ReadingOf(now.time_since_epoch(), *interfaces, helper.BytesReceived(), helper.BytesSent()));
        const long long procNow = ProcReceived();
        const auto procAt = Clock::now();
        const double procRate = (procNow - procBefore) / std::chrono::duration<double>(procAt - procTime).count() / 1000;
        procBefore = procNow;
        procTime = procAt;
        if (!model.IncomingRate() || procRate <= 0)
            continue;
        const double meter = *model.IncomingRate();
        const double sentRate = bytesPerSecond / 1000;
        const double vsSent = 100 * (meter - sentRate) / sentRate;
        const double vsProc = 100 * (meter - procRate) / procRate;
        std::printf("%6d  %10.1f  %9.1f  %12.2f  %9.1f  %12.2f\n", sample, meter, sentRate, vsSent, procRate, vsProc);
        // Steady: the first two rates hold the ramp-up, the run's end the ramp-down.
        const double at = std::chrono::duration<double>(now - start).count();
        if (sample >= 3 && at < seconds - 0.25 && !done) {
            errorsVsSent.push_back(vsSent);
            errorsVsProc.push_back(vsProc);
        }
    }
    pacer.join();
    ::shutdown(sender, SHUT_WR);
    ::close(sender);
    receiver.join();
    ::close(listener);

    const auto summary = [](const char* name, const std::vector<double>& errors) {
        double sum = 0, worst = 0;
        for (double e : errors) {
            sum += e;
            worst = std::max(worst, std::abs(e));
        }
        std::printf("%-16s steady samples %zu  mean error %+.2f %%  worst |error| %.2f %%\n", name, errors.size(),
                    errors.empty() ? 0.0 : sum / static_cast<double>(errors.size()), worst);
    };
    std::printf("sent %lld bytes, received %lld bytes in %.1f s at %.1f MB/s\n", sent, received.load(), seconds,
                megabytesPerSecond);
    summary("vs sent bytes", errorsVsSent);
    summary("vs /proc/net/dev", errorsVsProc);
    return 0;
}
