// Output of the commands: one description renders both as aligned text
// (the default) and as JSON (--json), so the two never drift apart.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvexctl {

using Json = nlohmann::ordered_json;

// Human text of a JSON value: strings as they are, null as "-", booleans
// as yes/no, numbers in decimal.
std::string json_text(const Json &value);

// JSON text of `value` (indented by `indent`, on one line when -1). Bytes
// that are not UTF-8 (names and values come from files and stores) show as
// U+FFFD rather than losing the whole output.
std::string json_dump(const Json &value, int indent = -1);
// Prints `value` as indented JSON and a newline.
void print_json(const Json &value);

// A block of labelled values; the JSON form is an object in the same order.
class Fields {
public:
    // The human label is the key with '_' shown as ' '.
    Fields &add(const std::string &key, Json value);
    // Shows `text` to people and `value` to scripts.
    Fields &add(const std::string &key, Json value, const std::string &text);
    // A nested block: indented for people, an object for scripts.
    Fields &add(const std::string &key, const Fields &group);

    Json json() const;
    void print(std::ostream &os, int indent = 0) const;
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        std::string key;
        Json value;
        std::string text;
        std::vector<Item> group;
        bool is_group = false;
    };
    static void print_items(std::ostream &os, const std::vector<Item> &items, int indent);
    static Json items_json(const std::vector<Item> &items);
    std::vector<Item> items_;
};

// Rows of the same columns; the JSON form is an array of objects keyed by
// the column keys.
class Table {
public:
    explicit Table(std::vector<std::string> keys);
    Table &row(std::vector<Json> values);
    // Same, with the human text of each cell given.
    Table &row(std::vector<Json> values, std::vector<std::string> texts);

    Json json() const;
    void print(std::ostream &os) const;
    bool empty() const { return rows_.empty(); }

private:
    std::vector<std::string> keys_;
    std::vector<std::vector<Json>> rows_;
    std::vector<std::vector<std::string>> texts_;
};

// Prints a command's result on stdout in the selected form.
void emit(const Fields &fields);
void emit(const Table &table);
// A head block followed by a table; in JSON the table goes under `key`.
void emit(const Fields &head, const std::string &key, const Table &table);

}  // namespace orvexctl
