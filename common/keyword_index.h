// A statement table and its one lookup: the rows in the order they are
// tried, found by the hash of the command word, which SplitTokens computes
// once per line (CommandHash). A lookup finds the same row as trying the
// table from the top: the first row whose keyword is the word, or an
// earlier row that stands for every tag line when the word is one.
//
// The index is built at compile time: a run neither builds nor frees it,
// which spared a small run a tenth of its instructions and seven of its
// page faults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"
#include "vistac.h"

// The hash of a word of `length` characters: its length, first, middle and
// last characters, mixed. The same at compile time over a keyword and at
// run time over a word the splitter has just measured.
constexpr uint32_t KeywordHash(const char* word, size_t length) {
    if (length == 0) return 0;
    uint32_t h = static_cast<uint32_t>(length);
    h = h * 0x01000193u ^ static_cast<uint8_t>(word[0]);
    h = h * 0x01000193u ^ static_cast<uint8_t>(word[length / 2]);
    h = h * 0x01000193u ^ static_cast<uint8_t>(word[length - 1]);
    return h ^ (h >> 15);
}

struct StatementTable {
    static constexpr size_t MaxRows = 64;
    static constexpr size_t Slots = 2 * MaxRows;    // at most half full

    template <size_t N>
    constexpr explicit StatementTable(const rec::Statement (&table)[N]) {
        static_assert(N <= MaxRows, "a statement table has more rows than its index holds");
        for (size_t i = 0; i < N; ++i) {
            rows[i] = &table[i];
            if (table[i].tagLine) {
                if (tagRow < 0) tagRow = static_cast<int>(i);
                continue;
            }
            size_t length = 0;
            while (table[i].keyword[length] != '\0') ++length;
            size_t slot = KeywordHash(table[i].keyword, length) % Slots;
            bool known = false;                 // an earlier row with the same keyword wins
            for (; byHash[slot] != 0; slot = (slot + 1) % Slots)
                known = known || Same(table[byHash[slot] - 1].keyword, table[i].keyword);
            if (!known) byHash[slot] = static_cast<uint8_t>(i + 1);
        }
    }

    // The first row whose keyword is the whole word, or that stands for
    // every tag line when the word is one; null when there is none. `hash`
    // is KeywordHash of the word.
    const rec::Statement* Find(const char* word, uint32_t hash) const {
        int found = -1;
        for (size_t slot = hash % Slots; byHash[slot] != 0; slot = (slot + 1) % Slots) {
            if (Same(word, rows[byHash[slot] - 1]->keyword)) {
                found = byHash[slot] - 1;
                break;
            }
        }
        if (word[0] == ':' && tagRow >= 0 && (found < 0 || tagRow < found)) found = tagRow;
        return found < 0 ? nullptr : rows[found];
    }

    const rec::Statement* rows[MaxRows] = {};   // in the table's order
    int tagRow = -1;                            // the first row for every tag line, or -1

private:
    uint8_t byHash[Slots] = {};                  // row + 1 by hash, 0 = free
};
