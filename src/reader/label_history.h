#pragma once
// The labels of the data sets a table has held so far, so that a label that
// comes back after another one is found at once, with the rows it stood in
// before, however many data sets the table holds, in memory of 2 to 4 bytes
// a data set (2 MB for a million), whatever the labels' length:
// - a label is known by its length and its 64-bit hash, which tell labels
//   apart exactly: every step of the hash is invertible, so two labels of one
//   length that differ anywhere differ in their hash;
// - a split-block Bloom filter (Putze, Sanders and Singler 2007) of the
//   hashes, 16 to 32 bits a label, rules out nearly every new label at the
//   cost of one cache line (about 1 label in 1,000 at 16 bits, 1 in 30,000
//   at 32, gets past it), and is made anew, twice as large, when the labels
//   outgrow it;
// - the labels' hashes, lengths and rows go to an anonymous temporary file in
//   runs of 32,768, each in buckets of about 256 by the hash's top bits, of
//   which memory keeps where each begins; a label the filter does not rule
//   out is looked up in one bucket of each run.
// When no temporary file can be had, or writing to it fails, what would go
// there stays in memory instead.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"

namespace kvalo {

/// The labels of the data sets read so far, each with its rows.
class LabelHistory {
 public:
  /// The first and the last row of a data set.
  struct Rows {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  using SpillOpener = std::function<std::FILE*()>;
  using Hash = std::uint64_t (*)(std::string_view label);
  /// How the history is laid out; the tests take small ones.
  struct Layout {
    std::size_t runEntries = 32768;    // labels a run holds
    std::size_t firstCapacity = 1024;  // labels the first filter is made for
    Hash hash = nullptr;               // null: the history's own, which tells labels apart
  };

  explicit LabelHistory(SpillOpener openSpill = openTemporaryFile);
  LabelHistory(SpillOpener openSpill, const Layout& layout);
  ~LabelHistory() = default;
  LabelHistory(const LabelHistory&) = delete;
  LabelHistory& operator=(const LabelHistory&) = delete;

  /// A label's hash for find and add, the filter's block for it fetched
  /// ahead: what the caller does meanwhile hides the wait for memory.
  std::uint64_t expect(std::string_view label) const;
  /// The rows of the data set that had this label before, if one had. A
  /// failed read of the temporary file raises
  /// " *** FAULT - cannot read the temporary file ***".
  std::optional<Rows> find(std::string_view label, std::uint64_t hash);
  std::optional<Rows> find(std::string_view label) { return find(label, expect(label)); }
  /// Keeps a data set's label, which find does not know yet, and its rows.
  void add(std::string_view label, std::uint64_t hash, Rows rows);
  void add(std::string_view label, Rows rows) { add(label, expect(label), rows); }
  /// Labels kept.
  std::size_t size() const { return count_; }

 private:
  /// A label as kept: its hash and length, and its data set's rows.
  struct Entry {
    std::uint64_t hash;
    std::uint64_t length;
    std::uint64_t first;
    std::uint64_t last;
  };
  /// Entries in buckets by their hash's top bits, the buckets in order.
  struct Run {
    std::uint64_t offset = 0;  // of its first entry
    int bucketBits = 0;
    std::vector<std::uint32_t> bucketStarts;  // each bucket's first entry, then the end
    std::size_t bucketOf(std::uint64_t hash) const {
      return bucketBits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bucketBits));
    }
  };

  /// Bytes appended to the temporary file, or kept in memory past what it holds.
  class Spill {
   public:
    explicit Spill(SpillOpener open) : open_(std::move(open)) {}
    ~Spill();
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    /// Appends count bytes; returns where they begin.
    std::uint64_t append(const char* bytes, std::size_t count);
    void read(std::uint64_t offset, char* into, std::size_t count);

   private:
    void flush();

    SpillOpener open_;
    std::FILE* file_ = nullptr;
    bool writable_ = true;
    std::uint64_t fileBytes_ = 0;  // written to the file; what lies past it is in memory_
    std::string memory_;
  };

  std::uint64_t hashOf(std::string_view label) const;
  std::size_t blockOf(std::uint64_t hash) const;
  bool mayHold(std::uint64_t hash) const;
  void mark(std::uint64_t hash);
  std::optional<Rows> findInRun(const Run& run, std::uint64_t hash, std::uint64_t length);
  /// Hands every entry of a run to visit, a block at a time from the spill.
  template <class Visit>
  void forEachEntry(const Run& run, std::size_t first, std::size_t end, Visit&& visit);
  void writeRun();
  void growFilter();

  Layout layout_;
  Spill spill_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;          // labels the filter is made for
  std::vector<std::uint32_t> words_;  // the filter: blocks of 8 words
  std::vector<Entry> recent_;         // the entries since the last run
  /// Where each of recent_'s hashes stands in it, by open addressing; NONE
  /// in a free slot.
  std::vector<std::uint32_t> recentSlots_;
  std::vector<Run> runs_;
  std::string scratch_;
};

}  // namespace kvalo
