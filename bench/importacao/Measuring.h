#pragma once
// The benchmark's clocks and memory figures, and the time a process spends inside the client
// library, read the same way by the import and by the floor.
#include <chrono>
#include <string>

namespace tarvo::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The peak resident memory of this process as getrusage gives it (ru_maxrss).
long PeakRssKiB();
// The high-water mark of this process image alone (VmHWM).
long HighWaterKiB();
// The three load averages of /proc/loadavg.
std::string LoadAverage();

// Loads the client library now and wraps the functions of its table that talk to the server,
// each adding the time of its call to one total of this process.
void MeasureLibraryTime();
// That total so far.
double LibrarySeconds();

}  // namespace tarvo::bench
