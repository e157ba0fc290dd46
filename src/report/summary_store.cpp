/*
 * Turns a summary entry into a packed row of 35 bytes and back, so that the rows of a run can wait
 * as plain bytes in the record store. append() packs each row directly into the place the record
 * store hands out, then commits it; the header's forEach() unpacks every row into a new entry for
 * its visitor. Packing and unpacking must agree on the field order and on the bits of the case
 * byte, so a change to one needs the same change in the other.
 */
#include "report/summary_store.h"

#include <cstring>
#include <utility>

namespace kvalo {
namespace {

// The case byte: the case in its low bits, then one bit per figure that
// exists, one for each end the interval reaches, and one for the accurate
// figures.
constexpr int CASE_BITS = 0x3;
constexpr int HAS_ESTIMATE = 0x4;
constexpr int HAS_LOWER = 0x8;
constexpr int HAS_UPPER = 0x10;
constexpr int LOWER_AT_END = 0x20;
constexpr int UPPER_AT_END = 0x40;
// Takes the last bit of the byte: two bits of case and six flags make eight, so another flag needs
// a larger row.
constexpr int ACCURATE = 0x80;

void pack(const SummaryEntry& entry, char* row) {
  std::memcpy(row, entry.label, SUMMARY_LABEL_LENGTH);
  row += SUMMARY_LABEL_LENGTH;
  *row++ =
      static_cast<char>(static_cast<int>(entry.estimateCase) |
                        (entry.hasEstimate ? HAS_ESTIMATE : 0) | (entry.hasLower ? HAS_LOWER : 0) |
                        (entry.hasUpper ? HAS_UPPER : 0) | (entry.lowerAtEnd ? LOWER_AT_END : 0) |
                        (entry.upperAtEnd ? UPPER_AT_END : 0) | (entry.accurate ? ACCURATE : 0));
  // The doubles start at byte 11, where alignment is not assured, so their bytes are copied; every
  // bit survives.
  for (const double value : {entry.estimate, entry.lowerLimit, entry.upperLimit}) {
    std::memcpy(row, &value, sizeof value);
    row += sizeof value;
  }
}

}  // namespace

const std::vector<std::string> SummaryStore::READ_BACK_FAULT = {
    " *** FAULT - cannot read back the summary rows ***"};

SummaryEntry SummaryStore::unpack(const char* row) {
  SummaryEntry entry;
  std::memcpy(entry.label, row, SUMMARY_LABEL_LENGTH);
  row += SUMMARY_LABEL_LENGTH;
  const int caseByte = static_cast<unsigned char>(*row++);
  entry.estimateCase = static_cast<EstimateCase>(caseByte & CASE_BITS);
  entry.hasEstimate = (caseByte & HAS_ESTIMATE) != 0;
  entry.hasLower = (caseByte & HAS_LOWER) != 0;
  entry.hasUpper = (caseByte & HAS_UPPER) != 0;
  entry.lowerAtEnd = (caseByte & LOWER_AT_END) != 0;
  entry.upperAtEnd = (caseByte & UPPER_AT_END) != 0;
  entry.accurate = (caseByte & ACCURATE) != 0;
  for (double* value : {&entry.estimate, &entry.lowerLimit, &entry.upperLimit}) {
    std::memcpy(value, row, sizeof *value);
    row += sizeof *value;
  }
  return entry;
}

SummaryStore::SummaryStore(int rowsPerBlock, int memoryBlocks, SpillOpener openSpill)
    : records_(PACKED_ROW_SIZE, rowsPerBlock, memoryBlocks, std::move(openSpill)) {}

void SummaryStore::append(const SummaryEntry& entry) {
  pack(entry, records_.next());
  records_.commit();
}

}  // namespace kvalo
