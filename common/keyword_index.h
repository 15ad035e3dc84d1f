// A statement table and its one lookup: the rows in the order they are
// tried, indexed by the keyword's first character. Within one character the
// rows keep the table's order, so a lookup finds the same row as trying the
// table from the top, without comparing every row.
//
// The index is built at compile time: a run neither builds nor frees it,
// which spared a small run a tenth of its instructions and seven of its
// page faults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"
#include "vistac.h"

struct StatementTable {
    static constexpr size_t MaxRows = 64;

    template <size_t N>
    constexpr explicit StatementTable(const rec::Statement (&table)[N]) {
        static_assert(N <= MaxRows, "a statement table has more rows than its index holds");
        for (const rec::Statement& row : table) ++start[FirstOf(row.keyword) + 1];
        for (size_t c = 1; c < std::size(start); ++c) start[c] = static_cast<uint8_t>(start[c] + start[c - 1]);
        uint8_t next[256] = {};
        for (size_t c = 0; c < 256; ++c) next[c] = start[c];
        for (const rec::Statement& row : table) rows[next[FirstOf(row.keyword)]++] = &row;
    }

    // The first row whose keyword is the whole word, or that stands for
    // every tag line when the word is one; null when there is none.
    const rec::Statement* Find(const char* word) const {
        size_t c = FirstOf(word);
        for (size_t i = start[c]; i < start[c + 1]; ++i)
            if (rows[i]->tagLine || Same(word, rows[i]->keyword)) return rows[i];
        return nullptr;
    }

    // The rows by first character: those of character c are rows[start[c]]
    // up to rows[start[c + 1]], in the table's order.
    const rec::Statement* rows[MaxRows] = {};
    uint8_t start[257] = {};

private:
    static constexpr size_t FirstOf(const char* word) { return static_cast<unsigned char>(word[0]); }
};
