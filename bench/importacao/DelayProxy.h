#pragma once
// A TCP proxy on loopback that holds every byte for a fixed time in each direction, as a LAN or a
// VPN between the import and a store's server does, and counts the round trips it carries.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace tarvo::bench {

class DelayProxy {
 public:
  // Forwards connections to 127.0.0.1:targetPort, each byte delivered `delayMs` after it
  // arrived, in both directions (so a round trip gains twice the delay).
  DelayProxy(int targetPort, double delayMs);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int Port() const { return port_; }

  // Round trips since the last reset, over all connections: each time a client sends after it
  // was last answered (or for the first time) counts one.
  std::int64_t RoundTrips() const { return roundTrips_.load(); }
  void ResetCounts() { roundTrips_ = 0; }

  // The round trip through the proxy, measured by `count` ping-pongs of one byte with an echo
  // server of its own (milliseconds, median).
  static double MeasureRoundTrip(double delayMs, int count);

 private:
  void Loop();
  int listen_ = -1;
  int port_ = 0;
  int targetPort_;
  double delayMs_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> roundTrips_{0};
  std::thread thread_;
};

}  // namespace tarvo::bench
