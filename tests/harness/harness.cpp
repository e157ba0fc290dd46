/*
 * Gives a sandbox its scratch directory, moves file bytes in and out untranslated, and reduces a
 * plain run to a one-step dialogue.
 */
#include "harness/harness.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "file_testing.h"

namespace kvalo::harness {

Sandbox::Sandbox() : dir_(newScratchDirectory("kvalo-run")) {}

Sandbox::~Sandbox() {
  if (kept_) return;
  std::error_code ignored;
  // Without owner rights on the directory its entries could not be deleted; errors go to the code
  // because a destructor must not throw.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string Sandbox::read(const std::string& name) const { return contentOf(path(name)); }

Outcome Sandbox::run(const std::string& replies, const std::vector<std::string>& arguments) const {
  // The empty awaited text is found even in empty output, so the replies are typed without
  // waiting.
  return run({{"", nullptr, replies}}, InputEnd::Closed, {}, arguments);
}

std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace kvalo::harness
