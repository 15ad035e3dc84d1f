// The fast path for empty lines: a run of lines ended by a line feed or by
// CR LF at once, each costing only its count. The line loop would find the
// same lines one by one (a search for the line feed, a split that finds no
// word); counting them here made a 50 MB source of empty lines run in
// 0.65 x `wc -w` instead of 5.5 x (ended by CR LF: 0.43 x instead of 2.5 x;
// medians of 7 runs on one core).
#include "vistac.h"

char* CountEmptyLines(char* p, const char* end) {
    for (;;) {
        if (p < end && *p == '\n') {
            ++p;
        } else if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
            p += 2;
        } else {
            return p;
        }
        LineNum += 1;
    }
}
