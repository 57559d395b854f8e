#pragma once

// The calls that make written data durable, in one place, so that the
// benchmarks can show what durability costs: with the environment variable
// SWAPSTER_UNSAFE_NO_FLUSH=1 they do nothing. Nothing but the benchmarks may
// set it; a run without flushes can lose files on a power cut.

// Flushes a file's data (and what is needed to read it back) to the disk;
// the errno of a failure, 0 on success or where the file cannot be flushed.
int FlushData(int fd);

// Flushes a directory's entries to the disk; errno or 0 as FlushData.
int FlushDirectory(int fd);

// Writes a file's data that is not on the disk yet out and waits for it,
// without the flush of the disk's cache, which a later FlushData or
// FlushDirectory on the same file system brings.
void WriteOut(int fd);

// Starts writing length bytes of a file's data from offset (all of it where
// length is 0) to the disk without waiting, so that a later FlushData finds
// the work done or under way.
void StartWriteback(int fd, long long offset = 0, long long length = 0);
