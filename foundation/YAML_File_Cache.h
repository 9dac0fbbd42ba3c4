#pragma once
// YAML files that every core of the process reads alike (the skin's colour
// map, the preference files, the sub-profile list): each is read and parsed
// once per process and path, and every reader gets the same read-only
// document. A plug-in host that opens many instances parses each file once
// instead of once per instance.
//
// A document stays valid for as long as a reader holds it. The cache notes
// each file's identity (device, inode, size, modification and change times)
// as it was before its read, so a reader sees what a fresh read would give:
// - a file whose identity differs is read again (a file saved by another
//   instance, written to a temporary file and renamed over the old one, has
//   a new inode; an edit changes the change time);
// - a file whose identity is the same is not read again when its change
//   time lay `k_yaml_file_settled_ns` or more before that read: any later
//   write gives it a later change time (a time no program can set);
// - a file changed just before its read (time stamps of writes close
//   together may be equal) has its bytes read on each request and compared
//   with the kept text until a read finds it settled.
// The parse (the costly part) is done again only when the bytes differ.
//
// Threads: any thread but the audio thread (it reads files and waits on the
// cache's lock); documents are immutable once published.

#include "foundation/YAML_Document.h"

#include <cstddef>
#include <memory>

/// The parsed file at `path`, shared with every other reader of the process.
/// Never null. A file that is missing, unreadable or not YAML gives a
/// document with that status (as `YAML_Document` would), made for this call
/// and not kept; `read_error` (when given) gets the reason a read failed
/// (an errno value) or 0. [main-thread, timer-thread & not audio-thread]
std::shared_ptr<const YAML_Document> shared_yaml_file(const sz::string& path, int* read_error = nullptr);

/// Most files the cache keeps; the least recently asked for goes first.
/// Room for every file of a skin's UI definition (the shipped one has about
/// 60, read in turn by each editor that opens) beside the files the cores
/// read.
constexpr std::size_t k_yaml_file_cache_entries = 256;

/// How long before a read a file's last change must lie for its identity
/// alone to tell later that it is unchanged (well above the coarsest time
/// stamp step of a file system's clock).
constexpr int64_t k_yaml_file_settled_ns = 1'000'000'000;

/// How many times the cache read a file's bytes (for tests and
/// benchmarks). [any-thread]
std::size_t yaml_file_cache_reads() noexcept;

/// How many times the cache read and parsed a file (for tests and
/// benchmarks). [any-thread]
std::size_t yaml_file_cache_parses() noexcept;
