/*
 * Relays loopback TCP connections through one background thread, which stamps each block it reads
 * with a due time and sends it on once that time has come. The constructor opens the listening
 * socket and the wake pipe before it starts the thread, and the destructor stops and joins the
 * thread before it closes them. The connection pairs and their queues belong to the thread alone;
 * other threads share only the atomic stop flag and round trip count with it.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The port stays zero in the address, so the kernel picks a free one; getsockname reads it back
// for the caller, who also owns the returned descriptor.
int Listener(int& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) throw std::runtime_error("proxy: socket");
  const int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0)
    throw std::runtime_error("proxy: bind/listen");
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

int ConnectTo(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// With Nagle's algorithm on, small writes could wait for an acknowledgement and add time beyond
// the delay asked for.
void NoDelay(int s) {
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Bytes read from one side, to be written to the other once their time has come.
struct Held {
  Clock::time_point due;
  std::string bytes;
};

struct Pair {
  int client = -1, server = -1;
  std::deque<Held> toServer, toClient;
  bool answered = true;  // the server spoke last: the client's next bytes open a round trip
  bool closing = false;
};

}  // namespace

DelayProxy::DelayProxy(int targetPort, double delayMs) : targetPort_(targetPort), delayMs_(delayMs) {
  listen_ = Listener(port_);
  if (::pipe(wake_) != 0) throw std::runtime_error("proxy: pipe");
  thread_ = std::thread([this] { Loop(); });
}

DelayProxy::~DelayProxy() {
  // Set before the write, so that the loop finds the flag when the pipe wakes it from poll.
  stop_ = true;
  const char c = 0;
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void DelayProxy::Loop() {
  // Converted through a floating-point duration, so fractions of a millisecond count: 0.25 becomes
  // 250 microseconds.
  const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(delayMs_));
  std::list<Pair> pairs;
  std::vector<char> buffer(1 << 16);
  while (!stop_) {
    // Deliver what is due; find when the next held bytes fall due.
    const auto now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    for (Pair& p : pairs) {
      for (auto [queue, to] : {std::pair{&p.toServer, p.server}, std::pair{&p.toClient, p.client}}) {
        // The delay is constant, so each queue is in order of due time and looking at its front is
        // enough.
        while (!queue->empty() && queue->front().due <= now) {
          const std::string& b = queue->front().bytes;
          std::size_t sent = 0;
          while (sent < b.size()) {
            const ssize_t n = ::send(to, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
              p.closing = true;
              break;
            }
            sent += static_cast<std::size_t>(n);
          }
          queue->pop_front();
        }
        if (!queue->empty()) next = std::min(next, queue->front().due);
      }
    }
    pairs.remove_if([](const Pair& p) {
      // A closing pair is no longer read, but keeps its sockets until both queues are empty, so
      // the last bytes are still sent after their full delay.
      if (!p.closing || !p.toServer.empty() || !p.toClient.empty()) return false;
      ::close(p.client);
      ::close(p.server);
      return true;
    });

    std::vector<pollfd> fds = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Entry i here belongs to fds[i + 2], after the listener and the pipe. The pointers stay valid
    // when a pair is accepted below, because a std::list does not move its elements.
    std::vector<std::pair<Pair*, bool>> owners;  // the pair and whether the socket is its client
    for (Pair& p : pairs) {
      if (p.closing) continue;
      fds.push_back({p.client, POLLIN, 0});
      owners.emplace_back(&p, true);
      fds.push_back({p.server, POLLIN, 0});
      owners.emplace_back(&p, false);
    }
    // Rounding down wakes poll early rather than late: 2500 microseconds give a timeout of 2, and
    // the 500 left then give 0.
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
    // poll counts milliseconds: a wait below one is spun, so the delay stays exact.
    const int timeout = wait <= 0 ? 0 : static_cast<int>(wait / 1000);
    if (::poll(fds.data(), fds.size(), timeout) < 0) continue;
    const auto arrived = Clock::now();
    if (fds[0].revents & POLLIN) {
      const int c = ::accept(listen_, nullptr, nullptr);
      if (c >= 0) {
        const int s = ConnectTo(targetPort_);
        if (s < 0) {
          ::close(c);
        } else {
          NoDelay(c);
          NoDelay(s);
          pairs.push_back({c, s, {}, {}, true, false});
        }
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto [p, fromClient] = owners[i - 2];
      const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        p->closing = true;
        continue;
      }
      if (fromClient) {
        // A request that arrives in several reads counts once: two client reads before a reply add
        // 1, and the first read after the reply adds the next.
        if (p->answered) ++roundTrips_;
        p->answered = false;
        p->toServer.push_back({arrived + delay, std::string(buffer.data(), static_cast<std::size_t>(n))});
      } else {
        p->answered = true;
        p->toClient.push_back({arrived + delay, std::string(buffer.data(), static_cast<std::size_t>(n))});
      }
    }
  }
  for (Pair& p : pairs) {
    ::close(p.client);
    ::close(p.server);
  }
}

double DelayProxy::MeasureRoundTrip(double delayMs, int count) {
  int echoPort = 0;
  const int echo = Listener(echoPort);
  std::thread echoThread([echo] {
    const int c = ::accept(echo, nullptr, nullptr);
    NoDelay(c);
    char b[256];
    for (ssize_t n; (n = ::recv(c, b, sizeof b, 0)) > 0;) ::send(c, b, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    ::close(c);
  });
  std::vector<double> times;
  {
    DelayProxy proxy(echoPort, delayMs);
    const int s = ConnectTo(proxy.Port());
    NoDelay(s);
    for (int i = 0; i < count; ++i) {
      const auto start = Clock::now();
      char b = 'x';
      ::send(s, &b, 1, MSG_NOSIGNAL);
      if (::recv(s, &b, 1, 0) != 1) break;
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ::close(s);
  }
  // Joined only after the proxy is gone: the end of its connection makes the echo's recv return
  // and ends that thread.
  echoThread.join();
  ::close(echo);
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  // For an even count this is the upper of the two middle values: index 25 of 50.
  return times[times.size() / 2];
}

}  // namespace tarvo::bench
