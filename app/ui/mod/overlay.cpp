/*
 * Spends the stored metrics, renews the header cache entry when its key or colours no longer
 * match, and returns the inputs unchanged.
 */
#include "app/ui/mod/overlay.hpp"

#include "base/check.hpp"

namespace morv::ui {

OverlayInputs build_chrome_overlay(Chrome& chrome, EditorView& /*view*/, const OverlayInputs& inputs,
                                   const HeaderKey& header) {
    check(chrome.take_metrics().has_value(), "snapshot set before rebuild");
    if (!chrome.header_cache || !chrome.header_cache->key.matches(header) ||
        chrome.header_cache->colors != inputs.colors) {
        // Read before emplace, which destroys the old entry and its count.
        const std::uint64_t rebuilds = chrome.header_cache ? chrome.header_cache->rebuilds : 0;
        chrome.header_cache.emplace();
        chrome.header_cache->key = header;
        chrome.header_cache->colors = inputs.colors;
        chrome.header_cache->theme = inputs.theme;
        chrome.header_cache->rebuilds = rebuilds + 1;
    }
    // Reset on every build, even when the header entry is kept.
    chrome.widgets = {};
    return inputs;
}

}  // namespace morv::ui
