// Load through the local stream proxy beside nginx and beside the origin fetched directly, on
// loopback, in one run: requests per second from wrk (best of two rounds taken in turn) for a 2 KB
// playlist and a 4 MB segment at 1, 8 and 64 connections, through the proxy alone and through the
// whole example host (its session analysing every playlist on its main thread while it plays a
// stream), beside two nginx: proxy_pass as it comes (a new origin connection per request) and one
// that keeps its origin connections alive, as users configure it. Then memory: the proxy process
// while it serves 50 parallel 20 MB segments plus one compressed playlist that inflates to 300 MB,
// and the proxy alone and the example host while 64 clients fetch an 8 MB playlist for 20 s (peak
// above idle, resident 5 s after, and when the host's main thread is idle again). Every phase runs
// for a bounded time; the whole takes about five minutes with the default --seconds=3.
//
// The proxy runs in a process of its own (this program started with --proxy-for=ORIGIN), so that
// its memory is measured alone; the host is examples/demo built beside this program. Needs nginx
// and wrk on the PATH or in /usr/sbin, and port 8080 free (bench/proxy-load runs it in a private
// network namespace).
//
// Options: --seconds=N (measured seconds per run, default 3), --benchmark_filter=REGEX (runs only
// when REGEX finds "ProxyLoad", so that the bench script's filter can skip it).
#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Data.h"
#include "tolvere/proxy/PlayerProxyServer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Body {
  platform::Data bytes;
  std::string contentType;
  std::string contentEncoding;
};

// The origin: fixed bodies sent straight from memory, keep-alive allowed as a CDN would.
class BenchOrigin {
 public:
  explicit BenchOrigin(std::map<std::string, Body> bodies) : bodies_(std::move(bodies)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD, 0, nullptr, nullptr,
                               &BenchOrigin::answer, this, MHD_OPTION_SOCK_ADDR, &address,
                               MHD_OPTION_CONNECTION_LIMIT, 2048u, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
                               MHD_OPTION_END);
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
                           const char*, size_t*, void** requestContext) {
    // A response queued in the first call, before libmicrohttpd has looked for a request body,
    // closes the connection; the second call keeps it open for the next request.
    if (*requestContext == nullptr) {
      *requestContext = connection;
      return MHD_YES;
    }
    const auto& bodies = static_cast<BenchOrigin*>(self)->bodies_;
    const auto found = bodies.find(url);
    if (found == bodies.end()) return MHD_NO;
    const Body& body = found->second;
    MHD_Response* response = MHD_create_response_from_buffer(
        body.bytes.size(), const_cast<std::uint8_t*>(body.bytes.data()), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, body.contentType.c_str());
    if (!body.contentEncoding.empty()) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, body.contentEncoding.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  const std::map<std::string, Body> bodies_;
  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;
};

// One GET on a fresh connection, read to the end; the count of bytes received, 0 on failure.
std::size_t fetch(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  timeval limit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t total = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    std::vector<char> buffer(256 * 1024);
    for (ssize_t received; (received = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
      total += static_cast<std::size_t>(received);
    }
  }
  ::close(fd);
  return total;
}

std::string request(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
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

// A gzip body that inflates to "#EXTM3U" and `size` bytes in all, compressed piece by piece.
platform::Data gzipBomb(std::size_t size) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  platform::Data out;
  std::vector<std::uint8_t> piece(1 << 20, '\n');
  const std::string head = "#EXTM3U\n";
  std::copy(head.begin(), head.end(), piece.begin());
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t fed = 0; fed < size;) {
    const std::size_t count = std::min(piece.size(), size - fed);
    z.next_in = piece.data();
    z.avail_in = static_cast<uInt>(count);
    fed += count;
    const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
    std::fill(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(head.size()), '\n');
  }
  deflateEnd(&z);
  return out;
}

std::optional<std::string> findProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/usr/bin:/sbin";
  std::stringstream directories(path);
  for (std::string directory; std::getline(directories, directory, ':');) {
    const auto candidate = directory + "/" + name;
    if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Waits up to ten seconds for a server to answer `request` on `port`.
bool answers(std::uint16_t port, const std::string& request, std::size_t bytes) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    if (fetch(port, request) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// nginx as a reverse proxy to the origin, in a directory of its own: on `port` with proxy_pass as
// it comes (HTTP/1.0 to the origin, a new connection per request), on `keepAlivePort` through an
// upstream that keeps its origin connections alive. Each client connection is closed after one
// answer, as ours is. Its pid, 0 on failure.
pid_t startNginx(const std::string& nginx, const std::filesystem::path& directory, std::uint16_t port,
                 std::uint16_t keepAlivePort, std::uint16_t originPort) {
  std::ofstream conf(directory / "nginx.conf");
  if (::geteuid() == 0) conf << "user root;\n";  // no other user in a private namespace
  conf << "worker_processes auto;\ndaemon off;\npid " << (directory / "nginx.pid").string() << ";\n"
       << "error_log " << (directory / "error.log").string() << ";\n"
       << "events { worker_connections 4096; }\n"
       << "http {\n  access_log off;\n  keepalive_timeout 0;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    conf << "  " << temp << "_temp_path " << (directory / temp).string() << ";\n";
  }
  conf << "  upstream origin {\n    server 127.0.0.1:" << originPort << ";\n    keepalive 64;\n  }\n"
       << "  server {\n    listen 127.0.0.1:" << port << ";\n"
       << "    location / { proxy_pass http://127.0.0.1:" << originPort << "; }\n  }\n"
       << "  server {\n    listen 127.0.0.1:" << keepAlivePort << ";\n"
       << "    location / {\n      proxy_pass http://origin;\n      proxy_http_version 1.1;\n"
       << "      proxy_set_header Connection \"\";\n    }\n  }\n}\n";
  conf.close();
  return spawn({nginx, "-p", directory.string(), "-c", (directory / "nginx.conf").string()});
}

struct WrkResult {
  double requestsPerSecond = 0;
  bool failures = false;
  long requests = 0;
  long non2xx = 0;  // answers other than 2xx or 3xx
};

WrkResult runWrk(const std::string& wrk, const std::filesystem::path& directory, std::uint16_t port,
                 const std::string& path, int connections, double seconds) {
  const auto output = (directory / "wrk.out").string();
  const int threads = std::min(connections, 4);
  const pid_t pid = spawn({wrk, "-t" + std::to_string(threads), "-c" + std::to_string(connections),
                           "-d" + std::to_string(static_cast<int>(std::max(1.0, seconds))) + "s", "--timeout", "10s",
                           "-H", "Connection: close", "http://127.0.0.1:" + std::to_string(port) + path},
                          output);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream file(output);
  std::stringstream text;
  text << file.rdbuf();
  WrkResult result;
  std::smatch match;
  const std::string all = text.str();
  if (std::regex_search(all, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
    result.requestsPerSecond = std::atof(match[1].str().c_str());
  }
  if (std::regex_search(all, match, std::regex(R"(([0-9]+) requests in)"))) result.requests = std::atol(match[1].str().c_str());
  if (std::regex_search(all, match, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))"))) {
    result.non2xx = std::atol(match[1].str().c_str());
  }
  result.failures = all.find("Non-2xx") != std::string::npos || all.find("Socket errors") != std::string::npos ||
                    result.requestsPerSecond == 0;
  return result;
}

long statusKiB(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

bool selected(int argc, char** argv, double& seconds, std::string& proxyFor) {
  bool run = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--seconds=", 0) == 0) {
      seconds = std::clamp(std::atof(argument.c_str() + 10), 1.0, 30.0);
    } else if (argument.rfind("--proxy-for=", 0) == 0) {
      proxyFor = argument.substr(12);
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

// The proxy process: serves until SIGTERM.
int serveProxy(const std::string& origin) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it
  auto proxy = tolvere::PlayerProxyServer::create(nullptr);
  proxy->start(origin);
  int received = 0;
  sigwait(&signals, &received);
  proxy->stop();
  return 0;
}

}  // namespace

// The example host built beside this program (build/X/bench/.. -> build/X/examples/demo).
std::optional<std::string> findHost() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const auto host = self.parent_path().parent_path() / "examples" / "demo" / "tolvere_demo";
  if (::access(host.c_str(), X_OK) != 0) return std::nullopt;
  return host.string();
}

// CPU seconds the process's main thread has used.
double mainThreadCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Fields after the command, which is in parentheses and may hold spaces: utime and stime are
  // the 12th and 13th of them.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::stringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct PlaylistLoad {
  double idleMiB = 0;
  double peakMiB = 0;    // above idle
  double after5MiB = 0;  // resident above idle 5 s after the load ended
  std::optional<double> mainBusySeconds;  // until the main thread was idle again; none: not within the watch
  WrkResult wrk;
};

// `clients` connections fetch `path` for `seconds` from the process `pid` that serves port 8080.
PlaylistLoad loadPlaylist(pid_t pid, const std::string& wrk, const std::filesystem::path& directory,
                          const std::string& path, int clients, double seconds) {
  // A main thread that used less than this share of a core over a window is idle: the host's own
  // playback costs it a few per cent.
  constexpr double kIdleShare = 0.1;
  constexpr double kWindowSeconds = 0.5;
  constexpr double kWatchSeconds = 30;
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
  PlaylistLoad load;
  const long idleKiB = statusKiB(pid, "VmRSS:");
  load.idleMiB = mib(idleKiB);
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // the peak restarts from now
  load.wrk = runWrk(wrk, directory, tolvere::PlayerProxyServer::port, path, clients, seconds);
  const auto ended = Clock::now();
  const auto since = [&] { return std::chrono::duration<double>(Clock::now() - ended).count(); };
  load.peakMiB = mib(statusKiB(pid, "VmHWM:") - idleKiB);
  std::vector<std::pair<double, double>> samples;  // (seconds since the end, main thread CPU seconds)
  bool after5 = false;
  std::size_t next = 0;  // the first sample whose window is not judged yet
  while (since() < kWatchSeconds && (!after5 || !load.mainBusySeconds)) {
    samples.emplace_back(since(), mainThreadCpuSeconds(pid));
    if (!after5 && since() >= 5) {
      load.after5MiB = mib(statusKiB(pid, "VmRSS:") - idleKiB);
      after5 = true;
    }
    // The first window, from a sample on, whose use stays under the share.
    for (; !load.mainBusySeconds && samples.back().first - samples[next].first >= kWindowSeconds; ++next) {
      const auto& from = samples[next];
      const auto to = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(next), samples.end(),
                                   [&](const auto& sample) { return sample.first >= from.first + kWindowSeconds; });
      if ((to->second - from.second) / (to->first - from.first) < kIdleShare) load.mainBusySeconds = from.first;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return load;
}

int main(int argc, char** argv) {
  double seconds = 3;
  std::string proxyFor;
  if (!selected(argc, argv, seconds, proxyFor)) return 0;
  if (!proxyFor.empty()) return serveProxy(proxyFor);

  const auto nginx = findProgram("nginx");
  const auto wrk = findProgram("wrk");
  const auto host = findHost();
  if (!nginx || !wrk || !host) {
    std::fprintf(stderr, "ProxyLoad: needs nginx and wrk, and the example host built beside this program "
                 "(bench/proxy-load installs and builds them)\n");
    return 1;
  }
  constexpr std::size_t kPlaylist = 2 * 1024;
  constexpr std::size_t kSegment = 4 * 1024 * 1024;
  constexpr std::size_t kLargeSegment = 20 * 1024 * 1024;
  constexpr std::size_t kInflated = 300 * 1024 * 1024;
  constexpr std::size_t kLargePlaylist = 8 * 1024 * 1024;
  constexpr std::size_t kStreamSegment = 64 * 1024;
  constexpr int kPlaylistClients = 64;
  constexpr double kPlaylistLoadSeconds = 20;
  // The host plays an on-demand stream of small segments from the origin: its player fetches a
  // segment every few seconds through the proxy, beside the load.
  std::string stream = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n";
  for (int i = 0; i < 1000; ++i) stream += "#EXTINF:6.000,\nstream.ts\n";
  stream += "#EXT-X-ENDLIST\n";
  BenchOrigin origin({{"/playlist.m3u8", {mediaPlaylist(kPlaylist), "application/vnd.apple.mpegurl", ""}},
                      {"/segment.ts", {pseudoRandomBytes(kSegment), "video/mp2t", ""}},
                      {"/large.ts", {pseudoRandomBytes(kLargeSegment), "video/mp2t", ""}},
                      {"/bomb.m3u8", {gzipBomb(kInflated), "application/vnd.apple.mpegurl", "gzip"}},
                      {"/large.m3u8", {mediaPlaylist(kLargePlaylist), "application/vnd.apple.mpegurl", ""}},
                      {"/stream.m3u8", {platform::dataFromString(stream), "application/vnd.apple.mpegurl", ""}},
                      {"/stream.ts", {pseudoRandomBytes(kStreamSegment), "video/mp2t", ""}}});
  if (origin.port() == 0) {
    std::fprintf(stderr, "ProxyLoad: the origin could not listen\n");
    return 1;
  }
  const std::string originUrl = "http://127.0.0.1:" + std::to_string(origin.port());
  const auto proxyPort = tolvere::PlayerProxyServer::port;
  const std::string proxyHost(tolvere::PlayerProxyServer::authority);
  const auto playlistRequest = request("/playlist.m3u8", proxyHost);
  if (fetch(proxyPort, playlistRequest) > 0) {
    std::fprintf(stderr, "ProxyLoad: port %u is taken by another program; run bench/proxy-load, which uses a "
                 "private network namespace\n", proxyPort);
    return 1;
  }
  std::filesystem::path directory = std::filesystem::temp_directory_path() / ("proxy-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  // What serves port 8080 in turn: the proxy alone, or the example host playing the stream.
  const auto startProxy = [&] { return spawn({"/proc/self/exe", "--proxy-for=" + originUrl}); };
  const auto startHost = [&] {
    return spawn({*host, "--stream", originUrl + "/stream.m3u8", "--speed", "1", "--seconds", "1000000"});
  };
  // Once port 8080 answers, and, for the host, once its player is under way.
  const auto ready = [&](pid_t pid, bool isHost) {
    const bool answered = pid > 0 && answers(proxyPort, playlistRequest, kPlaylist);
    if (answered && isHost) std::this_thread::sleep_for(std::chrono::seconds(3));
    return answered && ::waitpid(pid, nullptr, WNOHANG) == 0;
  };
  const std::uint16_t nginxPort = freePort();
  const std::uint16_t nginxKeepAlivePort = freePort();
  const pid_t nginxPid = startNginx(*nginx, directory, nginxPort, nginxKeepAlivePort, origin.port());
  if (!answers(nginxPort, request("/playlist.m3u8", "127.0.0.1"), kPlaylist) ||
      !answers(nginxKeepAlivePort, request("/playlist.m3u8", "127.0.0.1"), kPlaylist)) {
    std::fprintf(stderr, "ProxyLoad: nginx does not answer (see %s)\n", directory.c_str());
    stop(nginxPid);
    return 1;
  }

  std::printf("ProxyLoad: wrk with \"Connection: close\", requests per second, best of 2 rounds of %.0f s taken in "
              "turn; nginx %s with worker_processes auto, keepalive_timeout 0: \"nginx\" with proxy_pass as it "
              "comes (a new connection to the origin per request; ours keeps them), \"nginx-ka\" through an "
              "upstream with keepalive 64, proxy_http_version 1.1 and an empty Connection header; \"proxy\" the "
              "proxy alone, \"host\" the example host playing a stream with its session analysing every "
              "playlist; %u cores\n",
              seconds, nginx->c_str(), std::thread::hardware_concurrency());
  struct Case {
    const char* name;
    std::string path;
    int connections;
  };
  std::vector<Case> cases;
  for (const Case& item : {Case{"playlist 2 KB", "/playlist.m3u8", 0}, Case{"segment 4 MB", "/segment.ts", 0}}) {
    for (const int connections : {1, 8, 64}) cases.push_back({item.name, item.path, connections});
  }
  enum Target { direct, viaNginx, viaNginxKeepAlive, proxy, wholeHost, targets };
  std::vector<std::array<WrkResult, targets>> best(cases.size());
  constexpr int kRounds = 2;
  bool ran = true;
  // Rounds in turn, each target's best kept: a machine shared with other work slows runs at
  // random, and alternating keeps that from falling on one target only. The proxy and the host
  // take port 8080 in turn.
  for (int round = 0; round < kRounds && ran; ++round) {
    for (int target = direct; target < targets && ran; ++target) {
      pid_t pid = 0;
      if (target == proxy || target == wholeHost) {
        pid = target == proxy ? startProxy() : startHost();
        if (!ready(pid, target == wholeHost)) {
          std::fprintf(stderr, "ProxyLoad: the %s does not answer on port %u\n", target == proxy ? "proxy" : "host",
                       proxyPort);
          ran = false;
        }
      }
      const std::uint16_t port = target == direct              ? origin.port()
                                 : target == viaNginx          ? nginxPort
                                 : target == viaNginxKeepAlive ? nginxKeepAlivePort
                                                               : proxyPort;
      for (std::size_t i = 0; i < cases.size() && ran; ++i) {
        const auto result = runWrk(*wrk, directory, port, cases[i].path, cases[i].connections, seconds);
        auto& kept = best[i][target];
        kept.requestsPerSecond = std::max(kept.requestsPerSecond, result.requestsPerSecond);
        kept.failures = kept.failures || result.failures;
      }
      stop(pid);
    }
  }
  stop(nginxPid);
  if (!ran) return 1;

  std::printf("%-14s %5s | %8s %8s %8s %8s %8s | %11s %11s %11s %11s | %s\n", "body", "conns", "direct", "nginx",
              "nginx-ka", "proxy", "host", "proxy/nginx", "proxy/ng-ka", "host/nginx", "host/ng-ka",
              "goals: proxy/nginx, host/proxy >= 0.8");
  bool allMet = true;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& row = best[i];
    const auto ratio = [&](Target a, Target b) {
      return row[a].requestsPerSecond / std::max(row[b].requestsPerSecond, 1e-9);
    };
    const bool strict = (cases[i].path == "/segment.ts" && cases[i].connections == 8) ||
                        (cases[i].path == "/playlist.m3u8" && cases[i].connections == 1);
    const double goal = strict ? 0.8 : 0.5;
    const bool proxyMet = ratio(proxy, viaNginx) >= goal;
    const bool hostMet = ratio(wholeHost, proxy) >= 0.8;
    allMet = allMet && proxyMet && hostMet;
    const bool failures = std::any_of(row.begin(), row.end(), [](const WrkResult& r) { return r.failures; });
    std::printf("%-14s %5d | %8.0f %8.0f %8.0f %8.0f %8.0f | %11.2f %11.2f %11.2f %11.2f | >= %.1f %s, host/proxy "
                "%.2f %s%s\n",
                cases[i].name, cases[i].connections, row[direct].requestsPerSecond, row[viaNginx].requestsPerSecond,
                row[viaNginxKeepAlive].requestsPerSecond, row[proxy].requestsPerSecond,
                row[wholeHost].requestsPerSecond, ratio(proxy, viaNginx), ratio(proxy, viaNginxKeepAlive),
                ratio(wholeHost, viaNginx), ratio(wholeHost, viaNginxKeepAlive), goal, proxyMet ? "met" : "MISSED",
                ratio(wholeHost, proxy), hostMet ? "met" : "MISSED", failures ? "  (some requests failed)" : "");
  }
  std::fflush(stdout);

  const pid_t proxyPid = startProxy();
  if (!ready(proxyPid, false)) {
    std::fprintf(stderr, "ProxyLoad: the proxy does not answer on port %u\n", proxyPort);
    stop(proxyPid);
    return 1;
  }
  // Slow local clients: 300 connections that trickle their request heads, then one playlist.
  {
    constexpr int kTricklers = 300;
    std::vector<int> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(proxyPort);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, "GET /playlist.m3u8 HTTP/1.1\r\nHo", 32, MSG_NOSIGNAL);
      }
      tricklers.push_back(fd);
    }
    const auto begin = Clock::now();
    const bool served = fetch(proxyPort, playlistRequest) >= kPlaylist;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    std::printf("with %d connections trickling their request heads, a playlist request was %s in %.1f ms "
                "(goal: within 1000 ms)\n", kTricklers, served ? "answered" : "NOT answered", ms);
    for (const int fd : tricklers) ::close(fd);
  }

  // Memory of the proxy process: peak above idle under load, then what it holds once idle again.
  constexpr int kParallel = 50;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // lets the last connections' threads end
  const long idleKiB = statusKiB(proxyPid, "VmRSS:");
  std::ofstream("/proc/" + std::to_string(proxyPid) + "/clear_refs") << "5";  // the peak restarts from now
  std::barrier start(kParallel + 1);
  std::atomic<int> segmentsWhole = 0;
  std::atomic<std::size_t> bombBytes = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < kParallel; ++i) {
    clients.emplace_back([&] {
      start.arrive_and_wait();
      if (fetch(proxyPort, request("/large.ts", proxyHost)) > kLargeSegment) ++segmentsWhole;
    });
  }
  clients.emplace_back([&] {
    start.arrive_and_wait();
    bombBytes = fetch(proxyPort, request("/bomb.m3u8", proxyHost));
  });
  for (auto& client : clients) client.join();
  const long peakKiB = statusKiB(proxyPid, "VmHWM:");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long afterKiB = statusKiB(proxyPid, "VmRSS:");
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
  const double growthMiB = mib(peakKiB - idleKiB);
  std::printf("proxy memory (RSS), idle %.1f MB: %d parallel 20 MB segments (%d came whole) + one gzip playlist "
              "inflating to 300 MB (%s): peak +%.1f MB (goal <= 128: %s), a second after +%.1f MB\n",
              mib(idleKiB), kParallel, segmentsWhole.load(),
              bombBytes.load() < 1024 ? "answered 500, over the playlist limit" : "SERVED", growthMiB,
              growthMiB <= 128 ? "met" : "MISSED", mib(afterKiB - idleKiB));
  std::fflush(stdout);

  // Playlists held whole: 64 clients fetching an 8 MB playlist for 20 s, from the proxy alone and
  // from the host, whose session takes every one of them to its main thread.
  const auto printLoad = [&](const char* who, const PlaylistLoad& load, bool withGoals) {
    const auto busy = load.mainBusySeconds ? std::to_string(load.mainBusySeconds.value()).substr(0, 4) + " s"
                                           : std::string("more than 30 s");
    std::printf("%-5s memory (RSS), idle %.1f MB: %d clients x 8 MB playlist for %.0f s (%ld answers, %ld not 2xx): "
                "peak +%.1f MB%s, 5 s after +%.1f MB%s; main thread idle %s after%s\n",
                who, load.idleMiB, kPlaylistClients, kPlaylistLoadSeconds, load.wrk.requests, load.wrk.non2xx,
                load.peakMiB, withGoals ? (load.peakMiB <= 256 ? " (goal <= 256: met)" : " (goal <= 256: MISSED)") : "",
                load.after5MiB, withGoals ? (load.after5MiB <= 64 ? " (goal <= 64: met)" : " (goal <= 64: MISSED)") : "",
                busy.c_str(),
                withGoals ? (load.mainBusySeconds && *load.mainBusySeconds <= 1 ? " (goal <= 1 s: met)" : " (goal <= 1 s: MISSED)")
                          : "");
    std::fflush(stdout);
  };
  printLoad("proxy", loadPlaylist(proxyPid, *wrk, directory, "/large.m3u8", kPlaylistClients, kPlaylistLoadSeconds),
            false);
  stop(proxyPid);
  const pid_t hostPid = startHost();
  if (ready(hostPid, true)) {
    printLoad("host", loadPlaylist(hostPid, *wrk, directory, "/large.m3u8", kPlaylistClients, kPlaylistLoadSeconds),
              true);
  } else {
    std::fprintf(stderr, "ProxyLoad: the host does not answer on port %u\n", proxyPort);
  }
  stop(hostPid);
  std::filesystem::remove_all(directory);
  std::printf("ProxyLoad: %s\n", allMet ? "every throughput goal met" : "some throughput goals missed");
  return 0;
}
