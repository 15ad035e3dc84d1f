// An index over a keyword table by the keyword's first character. Within one
// character the rows keep the table's order, so a lookup finds the same row
// as trying the table from the top, without comparing every row.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "vistac.h"

template <typename Row, size_t N>
class KeywordIndex {
public:
    explicit KeywordIndex(const Row (&table)[N]) {
        for (const Row& row : table) rows_[static_cast<unsigned char>(row.keyword[0])].push_back(&row);
    }

    // The first row whose keyword is the whole word, or null.
    const Row* Find(const char* word) const {
        for (const Row* row : rows_[static_cast<unsigned char>(word[0])])
            if (Same(word, row->keyword)) return row;
        return nullptr;
    }

private:
    std::array<std::vector<const Row*>, 256> rows_;
};
