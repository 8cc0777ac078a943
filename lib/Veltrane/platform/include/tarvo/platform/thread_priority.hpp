#pragma once
// Scheduling priority of the calling thread.

namespace tarvo::platform {

// Relative priorities, from idle to highest.
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest };

// Sets the calling thread's priority. Returns false when the host refuses (raising a thread
// above normal needs a privilege on Linux, and so does raising it again after lowering it).
bool set_current_thread_priority(ThreadPriority priority);
// The calling thread's priority as the nearest level.
ThreadPriority current_thread_priority();

}  // namespace tarvo::platform
