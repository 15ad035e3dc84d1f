// A statement table and its one lookup: the rows in the order they are
// tried, indexed by the keyword's first character. Within one character the
// rows keep the table's order, so a lookup finds the same row as trying the
// table from the top, without comparing every row.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "records.h"
#include "vistac.h"

struct StatementTable {
    template <size_t N>
    explicit StatementTable(const rec::Statement (&table)[N]) {
        for (const rec::Statement& row : table) rows[static_cast<unsigned char>(row.keyword[0])].push_back(&row);
    }

    // The first row whose keyword is the whole word, or that stands for
    // every tag line when the word is one; null when there is none.
    const rec::Statement* Find(const char* word) const {
        for (const rec::Statement* row : rows[static_cast<unsigned char>(word[0])])
            if (row->tagLine || Same(word, row->keyword)) return row;
        return nullptr;
    }

    std::array<std::vector<const rec::Statement*>, 256> rows;
};
