#include "foundation/Csv_Document.h"

#include "foundation/Files.h"
#include "foundation/Number_Text.h"

Csv_Document parse_csv_text(std::string_view text) {
    Csv_Document doc;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> line;
    std::string cell;
    bool quoted = false;
    bool any_line = false;
    int32_t file_line = 1;  // the line being read
    int32_t row_start = 1;  // where the current row began
    auto end_line = [&] {
        line.push_back(std::move(cell));
        cell.clear();
        if (!any_line) {
            doc.labels = std::move(line);
        } else {
            doc.rows.push_back(std::move(line));
            doc.row_lines.push_back(row_start);
        }
        line.clear();
        any_line = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++file_line;
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.push_back(c);
            }
            continue;
        }
        if (c == '"' && cell.empty()) {
            quoted = true;
        } else if (c == ',') {
            line.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n') {
            end_line();
            row_start = file_line;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CR LF: the CR belongs to the line end
        } else {
            cell.push_back(c);
        }
    }
    if (!cell.empty() || !line.empty()) end_line();
    return doc;
}

Csv_Document read_csv_file(const sz::string& path) {
    Csv_Document doc;
    if (!path_exists(path)) {
        doc.status = Csv_Document::k_missing;
        return doc;
    }
    sz::string text;
    if (!read_file_text(path, text)) {
        doc.status = Csv_Document::k_unreadable;
        return doc;
    }
    doc = parse_csv_text(as_view(text));
    return doc;
}

std::string csv_row_line(const Csv_Document& doc, std::size_t row) {
    const int64_t line = row < doc.row_lines.size() ? doc.row_lines[row] : static_cast<int64_t>(row) + 2;
    return "line " + std::to_string(line);
}

std::string csv_column_text(std::size_t column, std::span<const char* const> column_names) {
    std::string text = "column " + std::to_string(column + 1);
    if (column < column_names.size() && column_names[column] && column_names[column][0] != '\0')
        text.append(" (").append(column_names[column]).append(")");
    return text;
}

bool csv_float_columns(const Csv_Document& doc, std::size_t columns, std::vector<std::vector<float>>& out,
                       std::string& error, std::span<const char* const> column_names) {
    out.assign(columns, {});
    for (auto& c : out) c.reserve(doc.rows.size());
    for (std::size_t r = 0; r < doc.rows.size(); ++r) {
        const auto& row = doc.rows[r];
        if (row.size() == 1 && row[0].empty() && columns > 1) {
            error = csv_row_line(doc, r) + " is empty";
            out.assign(columns, {});
            return false;
        }
        if (row.size() < columns) {
            error = csv_row_line(doc, r) + " has " + std::to_string(row.size()) + " of " + std::to_string(columns) +
                    " values";
            out.assign(columns, {});
            return false;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            float v = 0.0f;
            if (!read_float_prefix(row[c], v)) {
                error = csv_row_line(doc, r) + ", " + csv_column_text(c, column_names) + ": \"" + row[c] +
                        "\" is not a number";
                out.assign(columns, {});
                return false;
            }
            out[c].push_back(v);
        }
    }
    return true;
}
