#include "reader/label_history.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fault.h"

namespace kvalo {

namespace {

// The filter: blocks of 256 bits, a cache line's half, as 8 words; a label
// sets one bit in each word of one block.
constexpr std::size_t WORDS_PER_BLOCK = 8;
constexpr std::size_t BLOCK_BITS = 256;
constexpr std::size_t BITS_PER_LABEL = 16;  // when the filter is full; 32 after it grew
constexpr int WORD_BIT_SHIFT = 27;          // the top 5 bits of 32 pick a bit of a word
// Odd multipliers of the multiply-shift hashing (Dietzfelbinger et al. 1997)
// that picks the bit in each word from the hash's low 32 bits.
constexpr std::uint32_t BIT_MULTIPLIERS[WORDS_PER_BLOCK] = {0x9E3779B1U, 0x85EBCA77U, 0xC2B2AE3DU,
                                                            0x27D4EB2FU, 0x165667B1U, 0xD3A2646DU,
                                                            0xFD7046C5U, 0xB55A4F09U};

// A run is read a block at a time: 128 entries, 4 KiB.
constexpr std::size_t ENTRIES_PER_BLOCK = 128;
constexpr std::size_t ENTRY_BYTES = 32;
constexpr std::size_t BUCKET_ENTRIES = 256;  // about, in a run's bucket
// The spill writes what gathers in memory once there is this much of it.
constexpr std::size_t SPILL_CHUNK = 1 << 16;
constexpr std::size_t ENTRIES_PER_CHUNK = SPILL_CHUNK / ENTRY_BYTES;
// Labels the entries since the last run hold before they take the room of a whole run.
constexpr std::size_t SHORT_TABLE = 1024;
constexpr std::uint32_t NONE = UINT32_MAX;  // a free slot of the recent entries' index

/// The finaliser of SplitMix64 (Steele, Lea and Flood 2014), invertible:
/// every bit of its argument reaches every bit of the result, which the
/// filter takes apart in two halves.
std::uint64_t mixed(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  h ^= h >> 31;
  return h;
}

constexpr std::uint64_t GOLDEN_GAMMA = 0x9E3779B97F4A7C15ULL;  // 2^64 / the golden ratio
constexpr std::uint64_t WORD_MULTIPLIER = 0xFF51AFD7ED558CCDULL;

/// A label's hash, eight characters at a time (the last word padded with
/// zeros), from a state that the length sets. Each step takes the word in by
/// an exclusive or, multiplies by an odd constant and folds the high half
/// down: for a given word it maps states one to one, and for a given state
/// words one to one. So two labels of one length that first differ in some
/// word differ in the state after it, and stay apart through the equal words
/// after it and the invertible mixing at the end: of labels of one length, no
/// two share a hash.
std::uint64_t labelHash(std::string_view label) {
  std::uint64_t h = GOLDEN_GAMMA * (label.size() + 1);
  const auto step = [&h](std::uint64_t word) {
    h = (h ^ word) * WORD_MULTIPLIER;
    h ^= h >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= label.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, label.data() + i, sizeof word);
    step(word);
  }
  if (i < label.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, label.data() + i, label.size() - i);
    step(word);
  }
  return mixed(h);
}

const std::vector<std::string> TEMPORARY_READ_FAULT = {
    " *** FAULT - cannot read the temporary file ***"};

}  // namespace

LabelHistory::Spill::~Spill() {
  // The file goes with what it held; a failed close loses nothing.
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

std::uint64_t LabelHistory::Spill::append(const char* bytes, std::size_t count) {
  const std::uint64_t offset = fileBytes_ + memory_.size();
  memory_.append(bytes, count);
  if (memory_.size() >= SPILL_CHUNK) flush();
  return offset;
}

void LabelHistory::Spill::flush() {
  if (!writable_) return;
  if (file_ == nullptr) {
    file_ = open_();
    // Unbuffered: a chunk is one large write, and a failed one shows at once,
    // while the chunk is still in memory.
    if (file_ != nullptr && std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
      static_cast<void>(std::fclose(file_));
      file_ = nullptr;
    }
    if (file_ == nullptr) {
      writable_ = false;
      return;
    }
  }
  // A chunk written only in part lies past fileBytes_, where no read reaches.
  if (!seekFile(file_, fileBytes_) ||
      std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
    writable_ = false;
    return;
  }
  fileBytes_ += memory_.size();
  memory_.clear();
}

void LabelHistory::Spill::read(std::uint64_t offset, char* into, std::size_t count) {
  if (offset < fileBytes_) {
    const auto inFile =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, fileBytes_ - offset));
    if (!seekFile(file_, offset) || std::fread(into, 1, inFile, file_) != inFile)
      raiseFault(TEMPORARY_READ_FAULT);
    offset += inFile;
    into += inFile;
    count -= inFile;
  }
  if (count > 0) std::memcpy(into, memory_.data() + (offset - fileBytes_), count);
}

LabelHistory::LabelHistory(SpillOpener openSpill) : LabelHistory(std::move(openSpill), Layout{}) {}

LabelHistory::LabelHistory(SpillOpener openSpill, const Layout& layout)
    : layout_(layout),
      spill_(std::move(openSpill)),
      capacity_(std::max<std::size_t>(layout.firstCapacity, 1)),
      words_(capacity_ * BITS_PER_LABEL / BLOCK_BITS * WORDS_PER_BLOCK + WORDS_PER_BLOCK),
      // At most half full: a probe ends after a slot or two.
      recentSlots_(std::bit_ceil(2 * std::max<std::size_t>(layout.runEntries, 1)), NONE) {}

std::uint64_t LabelHistory::hashOf(std::string_view label) const {
  if (layout_.hash != nullptr) return layout_.hash(label);
  return labelHash(label);
}

std::size_t LabelHistory::blockOf(std::uint64_t hash) const {
  // The high half scaled to the number of blocks: no division.
  const std::uint64_t blocks = words_.size() / WORDS_PER_BLOCK;
  return static_cast<std::size_t>(((hash >> 32) * blocks) >> 32) * WORDS_PER_BLOCK;
}

std::uint64_t LabelHistory::expect(std::string_view label) const {
  const std::uint64_t hash = hashOf(label);
  __builtin_prefetch(words_.data() + blockOf(hash));
  return hash;
}

bool LabelHistory::mayHold(std::uint64_t hash) const {
  const std::uint32_t* block = words_.data() + blockOf(hash);
  const auto low = static_cast<std::uint32_t>(hash);
  for (std::size_t i = 0; i < WORDS_PER_BLOCK; ++i)
    if ((block[i] >> ((low * BIT_MULTIPLIERS[i]) >> WORD_BIT_SHIFT) & 1U) == 0) return false;
  return true;
}

void LabelHistory::mark(std::uint64_t hash) {
  std::uint32_t* block = words_.data() + blockOf(hash);
  const auto low = static_cast<std::uint32_t>(hash);
  for (std::size_t i = 0; i < WORDS_PER_BLOCK; ++i)
    block[i] |= 1U << ((low * BIT_MULTIPLIERS[i]) >> WORD_BIT_SHIFT);
}

template <class Visit>
void LabelHistory::forEachEntry(const Run& run, std::size_t first, std::size_t end, Visit&& visit) {
  static_assert(sizeof(Entry) == ENTRY_BYTES, "entries are written as their bytes");
  char bytes[ENTRIES_PER_BLOCK * ENTRY_BYTES];
  for (; first < end; first += ENTRIES_PER_BLOCK) {
    const std::size_t count = std::min(ENTRIES_PER_BLOCK, end - first);
    spill_.read(run.offset + first * ENTRY_BYTES, bytes, count * ENTRY_BYTES);
    for (std::size_t i = 0; i < count; ++i) {
      Entry entry{};
      std::memcpy(&entry, bytes + i * ENTRY_BYTES, ENTRY_BYTES);
      if (visit(entry)) return;
    }
  }
}

std::optional<LabelHistory::Rows> LabelHistory::findInRun(const Run& run, std::uint64_t hash,
                                                          std::uint64_t length) {
  const std::size_t bucket = run.bucketOf(hash);
  std::optional<Rows> rows;
  forEachEntry(run, run.bucketStarts[bucket], run.bucketStarts[bucket + 1],
               [&](const Entry& entry) {
                 if (entry.hash != hash || entry.length != length) return false;
                 rows = Rows{entry.first, entry.last};
                 return true;
               });
  return rows;
}

std::optional<LabelHistory::Rows> LabelHistory::find(std::string_view label, std::uint64_t hash) {
  if (count_ == 0 || !mayHold(hash)) return std::nullopt;
  const std::uint64_t length = label.size();
  const std::size_t mask = recentSlots_.size() - 1;
  for (std::size_t slot = hash & mask; recentSlots_[slot] != NONE; slot = (slot + 1) & mask) {
    const Entry& entry = recent_[recentSlots_[slot]];
    if (entry.hash == hash && entry.length == length) return Rows{entry.first, entry.last};
  }
  for (const Run& run : runs_)
    if (std::optional<Rows> found = findInRun(run, hash, length)) return found;
  return std::nullopt;
}

void LabelHistory::add(std::string_view label, std::uint64_t hash, Rows rows) {
  // A short table costs little; a long one gets its run's room at once,
  // rather than through copies that would hold it twice.
  if (recent_.size() == SHORT_TABLE) recent_.reserve(layout_.runEntries);
  const std::size_t mask = recentSlots_.size() - 1;
  std::size_t slot = hash & mask;
  while (recentSlots_[slot] != NONE) slot = (slot + 1) & mask;
  recentSlots_[slot] = static_cast<std::uint32_t>(recent_.size());
  recent_.push_back({hash, label.size(), rows.first, rows.last});
  ++count_;
  if (count_ > capacity_) {
    growFilter();
  } else {
    mark(hash);
  }
  if (recent_.size() >= layout_.runEntries) writeRun();
}

void LabelHistory::writeRun() {
  Run run;
  // About BUCKET_ENTRIES entries a bucket, whose hashes share their top bits.
  while ((recent_.size() >> (run.bucketBits + 1)) >= BUCKET_ENTRIES) ++run.bucketBits;
  const std::size_t buckets = std::size_t{1} << run.bucketBits;
  run.bucketStarts.assign(buckets + 1, 0);
  for (const Entry& entry : recent_) ++run.bucketStarts[run.bucketOf(entry.hash) + 1];
  for (std::size_t b = 0; b < buckets; ++b) run.bucketStarts[b + 1] += run.bucketStarts[b];
  // Each entry swapped into its bucket in place (American flag sort, McIlroy,
  // Bostic and McIlroy 1993): no second copy of the run.
  std::vector<std::uint32_t> next(run.bucketStarts.begin(), run.bucketStarts.end() - 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    while (next[b] < run.bucketStarts[b + 1]) {
      const std::size_t home = run.bucketOf(recent_[next[b]].hash);
      if (home == b) {
        ++next[b];
      } else {
        std::swap(recent_[next[b]], recent_[next[home]++]);
      }
    }
  }
  // Appended a chunk at a time, so that no copy of the whole run is made.
  for (std::size_t i = 0; i < recent_.size(); i += ENTRIES_PER_CHUNK) {
    const std::size_t count = std::min(ENTRIES_PER_CHUNK, recent_.size() - i);
    scratch_.resize(count * ENTRY_BYTES);
    std::memcpy(scratch_.data(), recent_.data() + i, count * ENTRY_BYTES);
    const std::uint64_t offset = spill_.append(scratch_.data(), scratch_.size());
    if (i == 0) run.offset = offset;
  }
  runs_.push_back(std::move(run));
  recent_.clear();
  std::fill(recentSlots_.begin(), recentSlots_.end(), NONE);
}

void LabelHistory::growFilter() {
  while (capacity_ < count_) capacity_ *= 2;
  // The old filter goes first: the two together would be the history's peak.
  words_ = {};
  words_.resize(capacity_ * BITS_PER_LABEL / BLOCK_BITS * WORDS_PER_BLOCK + WORDS_PER_BLOCK);
  for (const Run& run : runs_)
    forEachEntry(run, 0, run.bucketStarts.back(), [this](const Entry& entry) {
      mark(entry.hash);
      return false;
    });
  for (const Entry& entry : recent_) mark(entry.hash);
}

}  // namespace kvalo
