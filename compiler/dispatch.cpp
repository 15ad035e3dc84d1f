// The one way a statement is found and run: its row in a statement table
// (records.h), whose drawing states must take it, which enters its state,
// runs its routine and then checks the words after its parameters.
#include "keyword_index.h"
#include "records.h"
#include "vistac.h"

bool CompileStatement(const StatementTable& table) {
    const rec::Statement* row = table.Find(Token[0], CommandHash);
    if (!row) return false;
    if (row->accepts != rec::AnyState && (row->accepts & rec::StateBit(OpenCommand)) == 0) {
        SyntaxError();                  // not in this drawing state
        return true;
    }
    if (row->enters != rec::KeepState) OpenCommand = static_cast<uint8_t>(row->enters);
    if (row->compile) row->compile(row->opcode);
    if (row->uses != HandlerCounts) CheckExtraWords(row->uses);
    return true;
}
