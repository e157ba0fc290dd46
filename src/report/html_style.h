#pragma once
// The HTML page's style sheet, inline in its head: screen, narrow windows and print.

#include <string_view>

namespace kvalo {

/// The CSS of the page.
extern const std::string_view PAGE_STYLE;

}  // namespace kvalo
