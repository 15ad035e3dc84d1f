// The one way a statement is found and run: its row in a statement table
// (records.h), whose drawing states must take it, which enters its state,
// runs its routine and then checks the words after its parameters.
#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

namespace {

// The bit of the current drawing state; 0 for any other OpenCommand.
unsigned StateBit() {
    switch (OpenCommand) {
        case rec::Idle: return rec::InIdle;
        case rec::SurfaceState: return rec::InSurface;
        case rec::LineState: return rec::InLine;
        case rec::DrawState: return rec::InDraw;
        default: return 0;
    }
}

}  // namespace

bool CompileStatement(const StatementTable& table) {
    const rec::Statement* row = table.Find(Token[0]);
    if (!row) return false;
    if (row->accepts != rec::AnyState && (row->accepts & StateBit()) == 0) {
        SyntaxError();                  // not in this drawing state
        return true;
    }
    if (row->enters != rec::KeepState) OpenCommand = static_cast<uint8_t>(row->enters);
    if (row->compile) row->compile(row->opcode);
    if (row->uses != HandlerCounts) CheckExtraWords(row->uses);
    return true;
}
