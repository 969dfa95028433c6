#include "stdlib/containers/ds_grid_csv.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string_view> SplitRows(std::string_view text)
{
    std::vector<std::string_view> rows;
    size_t at = text.find_first_not_of("\r\n");
    while (at != std::string_view::npos) {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        rows.push_back(text.substr(at, end - at));
        at = text.find_first_not_of("\r\n", end);
    }
    return rows;
}

// Hands each cell of the row to `cell` with its column, left to right; columns count in 64 bits,
// as a row of a huge file may hold more than int32 commas. A quote at the row's start
// or after a comma opens a quoted part, and one followed by a comma or the row's end closes it;
// any other quote is half of a doubled quote.
template <typename Cell>
void ForEachCell(std::string_view row, Cell cell)
{
    std::string scratch;
    int64_t column = 0;
    bool quoted = false;
    bool pendingQuote = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == ',' && !quoted) {
            cell(column++, scratch);
            scratch.clear();
            continue;
        }
        if (c != '"') {
            scratch += c;
            continue;
        }
        const bool closes = quoted && (i + 1 == row.size() || row[i + 1] == ',');
        const bool opens = !quoted && (i == 0 || row[i - 1] == ',');
        if (closes || opens) {
            quoted = opens;
        } else if (pendingQuote) {
            scratch += '"';
            pendingQuote = false;
        } else {
            pendingQuote = true;
        }
    }
    cell(column, scratch);
}

int64_t ColumnCount(std::string_view row)
{
    int64_t columns = 0;
    ForEachCell(row, [&columns](int64_t column, const std::string&) { columns = column + 1; });
    return columns;
}

}  // namespace

void Grid_SetCellText(CDS_Grid* grid, int32_t column, int32_t row, const char* text)
{
    if (grid == nullptr || text == nullptr || !grid->Contains(column, row)) return;
    RValue value{};
    RValueInitString(&value, text);
    grid->ApplyOp(DsGridOp_Set, grid->Cell(column, row), &value);
    RValueFree(&value);
}

bool Csv_FillGrid(std::span<const std::string_view> rows, int32_t rowCount, int32_t grid)
{
    DsMutexLock lock;
    CDS_Grid* target = DsGrid_Find(grid);
    if (target == nullptr) return false;
    for (int32_t row = 0; row < rowCount && size_t(row) < rows.size(); ++row) {
        ForEachCell(rows[size_t(row)], [&](int64_t column, const std::string& text) {
            if (column < target->width) Grid_SetCellText(target, int32_t(column), row, text.c_str());
        });
    }
    return true;
}

int32_t Csv_GridFromText(std::string_view text)
{
    const std::vector<std::string_view> rows = SplitRows(text);
    if (rows.empty()) return -1;
    const int64_t columns = ColumnCount(rows[0]);
    if (columns * int64_t(rows.size()) > kDsGridMaxCells) return -1;
    const int32_t grid = DsGrid_Create(int32_t(columns), int32_t(rows.size()));
    if (grid < 0) return -1;
    if (Csv_FillGrid(rows, int32_t(rows.size()), grid)) return grid;
    DsGrid_Destroy(grid);
    return -1;
}
