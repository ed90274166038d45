// The store of listing names: copies stay intact and in place while the store grows.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "footprint/name_store.h"

using namespace footprint;

namespace {

TEST(NameStore, CopiesStayIntactWhileTheStoreGrows) {
    name_store store;
    std::vector<std::string> texts;
    std::vector<std::string_view> copies;
    // Short names across many chunks, one name longer than a chunk, empty names.
    for (int i = 0; i < 200000; ++i) {
        texts.push_back(i % 1000 == 7 ? std::string() : "module_" + std::to_string(i) + "__x");
    }
    texts.insert(texts.begin() + 1234, std::string((std::size_t{1} << 20) + 5, 'L'));
    texts.insert(texts.begin() + 5678, std::string(std::size_t{1} << 20, 'M'));
    for (const std::string& t : texts) {
        copies.push_back(store.add(t));
    }
    ASSERT_EQ(copies.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(copies[i], texts[i]) << i;
        if (!texts[i].empty()) {
            ASSERT_NE(static_cast<const void*>(copies[i].data()),
                      static_cast<const void*>(texts[i].data()));
        }
    }
}

}  // namespace
