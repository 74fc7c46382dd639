// How the process's heap is set up for a check, once, by each program's main before any
// other work; nothing else here. The check reads thousands of central directories, up to tens
// of MB each, into blocks it frees right after: handed back to the system and taken anew,
// every page of each is faulted in again (measured under a virtual machine: a seventh of a
// warm check's time). Kept, the same pages serve one directory after another.
#pragma once

namespace tarnwick {

// Makes the allocator keep freed large blocks for the next ones, share one heap among all
// threads (the read-ahead's helpers take blocks the check frees) and, where the system allows,
// back the heap with large pages reserved ahead. The memory held stays bounded by the largest
// blocks in use at once.
// Contract: called once, before any thread is started; never fails and never throws (where a
// setting cannot be had, the heap stays as the system set it up). It must leave every later
// allocation as likely to succeed as before: under a limit on the address space nothing is
// reserved ahead, and no allocation asks for more than it needs.
void KeepFreedMemoryForReuse();

}  // namespace tarnwick
