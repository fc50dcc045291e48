// Load through the local stream proxy beside the same origin fetched directly, on loopback only:
// requests per second and latency for a 2 KB playlist and a 4 MB segment at 1, 8 and 64
// connections, printed as proxy/direct ratios; then the proxy's peak memory while it serves 16
// parallel 8 MB segments. Every phase runs for a bounded time.
//
// Options: --seconds=N (measured seconds per run, default 2), --benchmark_filter=REGEX (runs only
// when REGEX finds "ProxyLoad", so that the bench script's filter can skip it).
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"
#include "tolvere/proxy/PlayerProxyServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The origin: fixed bodies sent straight from memory, keep-alive allowed as a CDN would.
class BenchOrigin {
 public:
  explicit BenchOrigin(std::map<std::string, platform::Data> bodies) : bodies_(std::move(bodies)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD, 0, nullptr, nullptr,
                               &BenchOrigin::answer, this, MHD_OPTION_SOCK_ADDR, &address,
                               MHD_OPTION_CONNECTION_LIMIT, 1024u, MHD_OPTION_END);
    if (daemon_ != nullptr) port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  }
  ~BenchOrigin() {
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  }
  BenchOrigin(const BenchOrigin&) = delete;
  BenchOrigin& operator=(const BenchOrigin&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  static MHD_Result answer(void* self, MHD_Connection* connection, const char* url, const char*, const char*,
                           const char*, size_t*, void**) {
    const auto& bodies = static_cast<BenchOrigin*>(self)->bodies_;
    const auto found = bodies.find(url);
    if (found == bodies.end()) return MHD_NO;
    MHD_Response* response = MHD_create_response_from_buffer(
        found->second.size(), const_cast<std::uint8_t*>(found->second.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  const std::map<std::string, platform::Data> bodies_;
  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;
};

// One GET on a fresh connection, read to the end; the count of bytes received, 0 on failure.
std::size_t fetch(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t total = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    static thread_local std::vector<char> buffer(256 * 1024);
    for (ssize_t received; (received = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
      total += static_cast<std::size_t>(received);
    }
  }
  ::close(fd);
  return total;
}

struct Target {
  std::uint16_t port;
  std::string request;
  std::size_t expectedBytes;  // at least the body; headers come on top
};

struct LoadResult {
  double requestsPerSecond = 0;
  double meanMs = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  std::size_t failures = 0;
};

double percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

// `connections` clients, each making requests one after the other: a short warm-up, then
// `seconds` measured.
LoadResult load(const Target& target, int connections, double seconds) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::atomic<std::size_t> failures = 0;
  const auto warmUpEnd = Clock::now() + std::chrono::milliseconds(300);
  const auto end = warmUpEnd + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> clients;
  for (int i = 0; i < connections; ++i) {
    clients.emplace_back([&, mine = &latencies[static_cast<std::size_t>(i)]] {
      for (auto now = Clock::now(); now < end; now = Clock::now()) {
        const bool ok = fetch(target.port, target.request) >= target.expectedBytes;
        const auto done = Clock::now();
        if (now < warmUpEnd) continue;
        if (!ok) ++failures;
        mine->push_back(std::chrono::duration<double, std::milli>(done - now).count());
      }
    });
  }
  for (auto& client : clients) client.join();
  std::vector<double> all;
  for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  LoadResult result;
  result.failures = failures;
  if (all.empty()) return result;
  double sum = 0;
  for (const double latency : all) sum += latency;
  result.requestsPerSecond = static_cast<double>(all.size()) / seconds;
  result.meanMs = sum / static_cast<double>(all.size());
  result.p50Ms = percentile(all, 0.50);
  result.p99Ms = percentile(all, 0.99);
  return result;
}

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// The process's peak resident memory above what it held before, while `parallel` clients fetch
// the target at once.
long peakExtraKiB(const Target& target, int parallel, std::size_t& failures) {
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
  const long before = statusKiB("VmRSS:");
  std::barrier start(parallel);
  std::atomic<std::size_t> failed = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < parallel; ++i) {
    clients.emplace_back([&] {
      start.arrive_and_wait();
      if (fetch(target.port, target.request) < target.expectedBytes) ++failed;
    });
  }
  for (auto& client : clients) client.join();
  failures = failed;
  return statusKiB("VmHWM:") - before;
}

platform::Data pseudoRandomBytes(std::size_t size) {
  platform::Data data(size);
  std::uint32_t state = 0x12345678u;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return data;
}

platform::Data mediaPlaylist(std::size_t size) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:100\n";
  for (int segment = 100; text.size() + 40 < size; ++segment) {
    text += "#EXTINF:6.006,\nsegment_" + std::to_string(segment) + ".ts\n";
  }
  text.resize(size, '\n');
  return platform::dataFromString(text);
}

std::string request(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

bool selected(int argc, char** argv, double& seconds) {
  bool run = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--seconds=", 0) == 0) {
      seconds = std::clamp(std::atof(argument.c_str() + 10), 0.2, 30.0);
    } else if (argument.rfind("--benchmark_filter=", 0) == 0) {
      try {
        run = std::regex_search("ProxyLoad", std::regex(argument.substr(19)));
      } catch (const std::regex_error&) {
        run = false;
      }
    }
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  if (!selected(argc, argv, seconds)) return 0;

  constexpr std::size_t kPlaylist = 2 * 1024;
  constexpr std::size_t kSegment = 4 * 1024 * 1024;
  constexpr std::size_t kLargeSegment = 8 * 1024 * 1024;
  BenchOrigin origin({{"/playlist.m3u8", mediaPlaylist(kPlaylist)},
                      {"/segment.ts", pseudoRandomBytes(kSegment)},
                      {"/large.ts", pseudoRandomBytes(kLargeSegment)}});
  if (origin.port() == 0) {
    std::fprintf(stderr, "ProxyLoad: the origin could not listen\n");
    return 1;
  }
  auto proxy = tolvere::PlayerProxyServer::create(nullptr);
  proxy->start("http://127.0.0.1:" + std::to_string(origin.port()));
  const std::string originHost = "127.0.0.1:" + std::to_string(origin.port());
  const std::string proxyHost(tolvere::PlayerProxyServer::authority);
  const auto proxyPort = tolvere::PlayerProxyServer::port;
  if (fetch(proxyPort, request("/playlist.m3u8", proxyHost)) < kPlaylist) {
    std::fprintf(stderr, "ProxyLoad: the proxy does not answer on port %u (is the port taken?)\n", proxyPort);
    return 1;
  }

  std::printf("ProxyLoad: %.1f s per run; latency in ms; ratios are proxy/direct\n", seconds);
  std::printf("%-14s %5s | %10s %10s %6s | %8s %8s %6s | %8s %8s %6s\n", "body", "conns", "direct/s", "proxy/s",
              "ratio", "direct", "proxy", "mean", "direct", "proxy", "p99");
  struct Case {
    const char* name;
    std::string path;
    std::size_t bytes;
  };
  for (const Case& item : {Case{"playlist 2 KB", "/playlist.m3u8", kPlaylist}, Case{"segment 4 MB", "/segment.ts", kSegment}}) {
    for (const int connections : {1, 8, 64}) {
      const auto direct = load({origin.port(), request(item.path, originHost), item.bytes}, connections, seconds);
      const auto proxied = load({proxyPort, request(item.path, proxyHost), item.bytes}, connections, seconds);
      std::printf("%-14s %5d | %10.0f %10.0f %6.2f | %8.3f %8.3f %6.2f | %8.3f %8.3f %6.2f%s\n", item.name, connections,
                  direct.requestsPerSecond, proxied.requestsPerSecond,
                  proxied.requestsPerSecond / std::max(direct.requestsPerSecond, 1e-9), direct.meanMs, proxied.meanMs,
                  proxied.meanMs / std::max(direct.meanMs, 1e-9), direct.p99Ms, proxied.p99Ms,
                  proxied.p99Ms / std::max(direct.p99Ms, 1e-9),
                  direct.failures + proxied.failures > 0 ? "  (some requests failed)" : "");
    }
  }

  constexpr int kParallel = 16;
  std::size_t directFailures = 0;
  std::size_t proxyFailures = 0;
  const long directKiB = peakExtraKiB({origin.port(), request("/large.ts", originHost), kLargeSegment}, kParallel,
                                      directFailures);
  const long proxyKiB = peakExtraKiB({proxyPort, request("/large.ts", proxyHost), kLargeSegment}, kParallel,
                                     proxyFailures);
  const double segmentMiB = static_cast<double>(kLargeSegment) / (1024 * 1024);
  std::printf("peak memory, %d parallel %.0f MB segments: proxy +%.1f MB (%.2f x the bodies in flight), "
              "direct +%.1f MB%s\n",
              kParallel, segmentMiB, static_cast<double>(proxyKiB) / 1024,
              static_cast<double>(proxyKiB) / 1024 / (kParallel * segmentMiB), static_cast<double>(directKiB) / 1024,
              directFailures + proxyFailures > 0 ? "  (some requests failed)" : "");
  proxy->stop();
  return 0;
}
