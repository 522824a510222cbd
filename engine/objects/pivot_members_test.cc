// Members of the pivot objects as the reports use them: refusals, the data field that
// answers through the same object, the field collection, PivotSelect and the selection.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/objects/application.h"
#include "tests/support/pivot_testing.h"

namespace engine::pivot_testing {
namespace {

// Each string is one sheet row with its cells split at the bars, headings first. Region has two
// Boston lines and one Albany line under East and one Denver line under West, so a table by
// Region, City and Part has three lines for East and one for West. The addresses in the
// PivotSelect tests are counted from that.
const std::vector<std::string> kInventory = {
    "Region|Bin|City|Part|Qty", "East|b1|Boston|P1|5", "East|b2|Boston|P2|3",
    "East|b3|Albany|P1|2",      "West|b4|Denver|P1|7",
};

TableSetup InventorySetup(std::string outer = "Region") {
  TableSetup s;
  s.rows = {outer, "City", "Part"};
  s.data = "Qty";
  s.caption = "Duplicate Parts in Inventory";
  // With City and Part switched off, only the outer field makes "Total" lines. The refusal for
  // 'City'[All;Total] and the two-area addresses of 'Region'[All;Total] both depend on this.
  s.no_subtotals = {"City", "Part", "Qty"};
  s.hide_blank_everywhere = true;
  return s;
}

// The lookup ignores case and also finds the data field by its caption, so the result depends on
// the captions in force at the time of the call.
Ref Field(const Ref& table, const std::string& name) {
  return table.Get("PivotFields", {Value::String(name)});
}

// The whole of calls runs under the check, preparation included, and reason is compared as the
// exact full text. A refusal from a preparing step therefore fails the case instead of passing for
// the expected one.
struct ErrorCase {
  const char* name;
  std::vector<std::string> data;
  std::function<void(const Book&)> calls;
  std::string reason;
};

// Both records carry the same item, so Kind has just "a" and hiding it would leave the field with
// nothing visible. The cases pass A1:B3 as the source so that no empty row below the data adds a
// "(blank)" item.
const std::vector<std::string> kFull = {"Kind|Qty", "a|1", "a|2"};  // no empty cell

// The cases copy kInventory and kFull while this array is being initialized. Namespace-scope
// objects of one source file are initialized in the order they are defined, so both vectors have
// to stay above it.
const ErrorCase kErrors[] = {
    {"empty heading",
     {"A||C", "1|2|3"},
     [](const Book& b) { b.Wizard("A:C"); },
     "the field name in cell B1 is empty: every column of the source needs a heading"},
    {"unknown field in AddFields", kInventory,
     [](const Book& b) {
       // Region exists and Nope does not, so the message has to single out the name that failed,
       // not the list.
       b.Wizard().CallNamed("AddFields", {{"RowFields", Names({"Region", "Nope"})}});
     },
     "there is no field named \"Nope\" in the pivot table \"T\""},
    {"a field named twice in AddFields", kInventory,
     [](const Book& b) {
       // The repeat is across two areas of one call and differs in case. The message gives the
       // field's own spelling, "Region", and not the "REGION" that was passed.
       b.Wizard().CallNamed("AddFields", {{"RowFields", Names({"Region", "City"})},
                                          {"ColumnFields", Value::String("REGION")}});
     },
     "the field \"Region\" is named twice"},
    {"a field named twice in one area", kInventory,
     [](const Book& b) {
       b.Wizard().CallNamed("AddFields", {{"RowFields", Names({"City", "Part", "city"})}});
     },
     "the field \"City\" is named twice"},
    {"unknown field in PivotFields", kInventory, [](const Book& b) { Field(b.Wizard(), "Nope"); },
     "there is no field named \"Nope\" in the pivot table \"T\""},
    {"the data caption placed in the rows", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       // The caption "Count of Qty" exists only once there is a data field. Without this step the
       // name would match neither a source field nor a caption, and the refusal would be the one
       // for an unknown field. Source names are tried first, and the message quotes the name as it
       // was passed, in lower case.
       Field(t, "Qty").Set("Orientation", Value::Long(4));
       t.CallNamed("AddFields", {{"RowFields", Value::String("count of qty")}});
     },
     "\"count of qty\" is the data field: only source fields can be placed in the rows or "
     "columns"},
    {"(blank) of a column without an empty cell", kFull,
     [](const Book& b) {
       // A missing "(blank)" has a message of its own that gives the cause; the next case shows
       // the plain one for an ordinary unknown item.
       Field(b.Wizard("A1:B3"), "Kind").Get("PivotItems", {Value::String("(blank)")});
     },
     "the field \"Kind\" has no item \"(blank)\" (the column has no empty cell)"},
    {"unknown item", kFull,
     [](const Book& b) {
       Field(b.Wizard("A1:B3"), "Kind").Get("PivotItems", {Value::String("z")});
     },
     "the field \"Kind\" has no item \"z\""},
    {"hiding the last visible item", kFull,
     [](const Book& b) {
       // The item is asked for as "A" and found without regard to case; the message shows it as
       // the column spells it, "a".
       Field(b.Wizard("A1:B3"), "Kind")
           .Get("PivotItems", {Value::String("A")})
           .Set("Visible", Value::Bool(false));
     },
     "cannot hide \"a\": it is the last visible item of the field \"Kind\""},
    {"PivotSelect of an unknown field", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       Apply(t, InventorySetup());
       t.Call("PivotSelect", {Value::String("'Nope'[All;Total]"), Value::Long(0)});
     },
     "there is no field named \"Nope\" in the pivot table \"T\""},
    {"PivotSelect of a field without subtotal lines", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       // The setup puts City on the rows but without subtotals, so the name resolves and the
       // refusal comes from having no lines to select.
       Apply(t, InventorySetup());
       t.Call("PivotSelect", {Value::String("'City'[All;Total]"), Value::Long(0)});
     },
     "nothing to select: the field \"City\" shows no subtotal lines in the pivot table \"T\""},
    {"PivotSelect with a UseStandardName that is no boolean", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       Apply(t, InventorySetup());
       // The arguments go by position: selector, mode, UseStandardName. The first two are valid
       // here, which leaves the third as the only ground for refusal.
       t.Call("PivotSelect",
              {Value::String("'Region'[All;Total]"), Value::Long(0), Value::String("maybe")});
     },
     "UseStandardName takes true or false, not string:\"maybe\""},
    {"PivotSelect of a field in no area", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       Apply(t, InventorySetup());
       // Bin is a source field that the setup places nowhere, so it gets a different refusal from
       // an unknown name. The selector also leaves out the single quotes, which are optional
       // around a plain name.
       t.Call("PivotSelect", {Value::String("Bin[All;Total]"), Value::Long(0)});
     },
     "nothing to select: the field \"Bin\" is not in the rows or columns of the pivot table "
     "\"T\""},
    {"data caption equal to a source field's name", kInventory,
     [](const Book& b) {
       Ref f = Field(b.Wizard(), "Qty");
       f.Set("Orientation", Value::Long(4));
       // After Orientation is 4 the same object stands for the data field, so this sets the
       // caption. A caption that matched "Region" would make lookups by name ambiguous, and the
       // comparison ignores case.
       f.Set("Name", Value::String("region"));
     },
     "the name \"region\" is already used by a field"},
    {"unsupported function", kInventory,
     [](const Book& b) {
       Ref f = Field(b.Wizard(), "Qty");
       f.Set("Orientation", Value::Long(4));
       f.Set("Function", Value::Long(-4106));
     },
     "the function -4106 is not supported: sum (-4157) and count (-4112) are"},
    {"a second data field", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       Field(t, "Qty").Set("Orientation", Value::Long(4));
       // Qty already holds the data area under its automatic caption, which the message quotes to
       // show what is in the way.
       Field(t, "Bin").Set("Orientation", Value::Long(4));
     },
     "the pivot table \"T\" already has the data field \"Count of Qty\": only one data field is "
     "supported"},
    {"NumberFormat on a source field", kInventory,
     [](const Book& b) { Field(b.Wizard(), "Qty").Set("NumberFormat", Value::String("0")); },
     "NumberFormat can only be set on the data field; \"Qty\" is not the data field"},
    {"AutoSort by the data field", kInventory,
     [](const Book& b) {
       Ref t = b.Wizard();
       Apply(t, InventorySetup());
       // The second argument names what to sort by. The caption comes from InventorySetup, so it
       // is a valid name in this table and is refused for being the data field, not for being
       // unknown.
       Field(t, "Region")
           .Call("AutoSort", {Value::Long(1), Value::String("Duplicate Parts in Inventory")});
     },
     "sorting \"Region\" by the data field \"Duplicate Parts in Inventory\" is not supported: sort "
     "it by its own name"},
    {"Subtotals asking for another function", kInventory,
     [](const Book& b) {
       std::vector<Value> flags(12, Value::Bool(false));
       // The message counts the subtotal elements from 1 and the vector from 0, so index 1 here is
       // reported as element 2. Element 1 stays false and cannot be the cause.
       flags[1] = Value::Bool(true);
       Field(b.Wizard(), "City").Set("Subtotals", Value::Array(flags));
     },
     "only the automatic subtotal (element 1) is supported; element 2 of the subtotals of "
     "\"City\" asks for another function"},
    {"unknown pivot table", kInventory,
     [](const Book& b) {
       // The wizard makes the new sheet active, so the lookup below runs on "Sheet1", which has a
       // table with another name.
       b.Wizard();
       b.ActiveSheet().Get("PivotTables", {Value::String("x")});
     },
     "there is no pivot table named \"x\" on sheet \"Sheet1\""},
    {"a destination other than a new sheet", kInventory,
     [](const Book& b) {
       // The call is spelled out with a valid source type and a real source range, so the
       // destination "G1" is the only thing left to refuse.
       Ref range = b.DataSheet().Get("Range", {Value::String("A:E")});
       b.ActiveSheet().CallNamed("PivotTableWizard", {{"SourceType", Value::Long(1)},
                                                      {"SourceData", Value::Object(range.object())},
                                                      {"TableDestination", Value::String("G1")}});
     },
     "only a new worksheet (TableDestination \"\") is supported as the table's destination"},
    {"an external source", kInventory,
     [](const Book& b) {
       // No source data is passed, yet the reason expected is about the source type: the type has
       // to be judged before the absence of data is.
       b.ActiveSheet().CallNamed("PivotTableWizard", {{"SourceType", Value::Long(2)}});
     },
     "source type 2 is not supported: only an Excel list or database (1) can be the source"},
    {"page fields", kInventory,
     [](const Book& b) { Field(b.Wizard(), "Bin").Set("Orientation", Value::Long(3)); },
     "page fields are not supported"},
};

TEST(PivotMembers, Refusals) {
  for (const ErrorCase& c : kErrors) {
    // A new workbook for each case keeps the tables and data fields of one case from changing the
    // refusal of the next.
    Book book(c.data);
    // The text is empty when nothing was refused, so a call that wrongly succeeds fails here as
    // well, and the case's name says which one it was.
    EXPECT_EQ(Refusal([&] { c.calls(book); }), c.reason) << c.name;
  }
}

// A subtotal is labelled "<item> Total" in one cell, which holds 32,767 characters (UTF-16
// units): the longest item of a field with subtotals is refused when the subtotals show,
// naming it shortened; a hidden item, the innermost field and a field without subtotals
// make no label.
TEST(PivotMembers, SubtotalLabelsFitACell) {
  // This character takes two UTF-16 units and four UTF-8 bytes. 16380 of them count as 32760, and
  // with the 6 of " Total" make 32766, which fits; 16381 make 32762 + 6 = 32768, which does not.
  // Counting characters or bytes would give the wrong answer for one of the two.
  auto emoji = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\U0001F600";
    return s;
  };
  // " Total" adds 6 characters: 32761 + 6 = 32767 just fits, 32762 + 6 = 32768 is one too many.
  // Both items fit in a cell by themselves, so it is the label that decides.
  const std::string at_limit(32761, 'R'), over(32762, 'R');
  const struct {
    const char* name;
    std::string item;
    // Null when the case needs no extra step; an empty reason below means the table must be
    // accepted.
    std::function<void(const Ref&)> setup;
    std::string reason;
  } cases[] = {
      {"at the limit", at_limit, nullptr, ""},
      {"one over", over, nullptr,
       "the subtotal of the item \"RRRRRRRRRRRRRRRRRRRR...\" (32762 characters) of the field "
       "\"Region\" would be labelled \"<item> Total\" in one cell, 32768 characters, more than "
       "the 32767 a cell holds"},
      {"emoji at the limit", emoji(16380), nullptr, ""},
      {"emoji one over", emoji(16381), nullptr,
       "the subtotal of the item \"" + emoji(20) +
           "...\" (16381 characters that count as 32762) of the field \"Region\" would be "
           "labelled \"<item> Total\" in one cell, 32768 characters, more than the 32767 a cell "
           "holds"},
      {"hidden", over,
       [](const Ref& t) {
         // The item is found by its full name, so this must be the same 32762 characters as the
         // case's item. East stays visible, so the hiding is not refused as that of the last
         // visible item.
         Field(t, "Region")
             .Get("PivotItems", {Value::String(std::string(32762, 'R'))})
             .Set("Visible", Value::Bool(false));
       },
       ""},
      {"no subtotals", over,
       [](const Ref& t) { Field(t, "Region").Set("Subtotals", NoSubtotals()); }, ""},
  };
  for (const auto& c : cases) {
    Book book({"Region|Bin|City|Part|Qty", c.item + "|b1|Boston|P1|5", "East|b2|Boston|P2|3"});
    Ref table = book.Wizard();
    std::string why = Refusal([&] {
      // Region has City inside it and so shows subtotals. The cases that hide the item or turn
      // subtotals off do so after this call, so it has to accept the long item; the label is
      // judged once the data field is placed.
      table.CallNamed("AddFields", {{"RowFields", Names({"Region", "City"})}});
      if (c.setup) c.setup(table);
      Field(table, "Qty").Set("Orientation", Value::Long(4));
      // Reading the grid forces a layout, so a refusal that came only from laying the table out
      // would be caught too.
      book.Grid();
    });
    EXPECT_EQ(why, c.reason) << c.name;
  }
  // The innermost field shows no subtotals.
  Book book({"Region|Bin|City|Part|Qty", "East|b1|" + over + "|P1|5"});
  Ref table = book.Wizard();
  // City is the last row field here, so the same 32762 characters that were refused in Region
  // raise nothing.
  EXPECT_EQ(Refusal([&] {
              table.CallNamed("AddFields", {{"RowFields", Names({"Region", "City"})}});
              Field(table, "Qty").Set("Orientation", Value::Long(4));
              book.Grid();
            }),
            "");
}

// The wizard names fields from the headings as displayed, numbering repeats, and puts the
// table on a new sheet "Sheet1" before the active sheet, made active.
TEST(PivotMembers, WizardSheetAndFieldNames) {
  Book book({"Amount|Amount|amount|7|TRUE", "1|2|3|4|5"});
  // The second argument is the table's name. The source stops at the last record because only the
  // headings matter here.
  Ref table = book.Wizard("A1:E2", "Report");
  const Workbook& wb = *book.doc()->book;
  ASSERT_EQ(wb.sheet_count(), 2);
  EXPECT_EQ(wb.sheet(0).name(), "Sheet1");
  EXPECT_EQ(wb.sheet(1).name(), "export");
  EXPECT_EQ(wb.active_index(), 0);
  std::vector<std::string> names;
  for (const Ref& f : table.Get("PivotFields").ForEach()) {
    names.push_back(f.GetValue("Name").AsString());
  }
  // Repeats are counted without regard to case while the heading keeps its own: the third column
  // gives "amount3", not "Amount3". The number 7 and the boolean TRUE become names through their
  // displayed text.
  EXPECT_EQ(names, (std::vector<std::string>{"Amount", "Amount2", "amount3", "7", "TRUE"}));
  EXPECT_EQ(table.GetValue("Name").AsString(), "Report");
  EXPECT_EQ(
      book.ActiveSheet().Get("PivotTables", {Value::String("REPORT")}).GetValue("Name").AsString(),
      "Report");
}

// Orientation = 4 turns the field object into the data field: its Name and Function act
// on the data field, while PivotFields(name) still returns the source field.
TEST(PivotMembers, DataFieldThroughTheSameObject) {
  Book book(kInventory);
  Ref table = book.Wizard();
  // This object is kept for the whole test, since what it stands for changes with the next call.
  // The lookups further down fetch new objects to see what each name leads to.
  Ref qty = Field(table, "Qty");
  qty.Set("Orientation", Value::Long(4));
  EXPECT_EQ(qty.GetValue("Name").AsString(), "Count of Qty");  // the column has blanks
  EXPECT_EQ(qty.GetValue("Function").AsLong(), -4112);
  qty.Set("Function", Value::Long(-4157));
  EXPECT_EQ(qty.GetValue("Name").AsString(), "Sum of Qty");  // automatic: follows
  qty.Set("Name", Value::String("Parts"));
  qty.Set("Function", Value::Long(-4112));
  EXPECT_EQ(qty.GetValue("Name").AsString(), "Parts");  // chosen: kept
  // Being summarized as data does not place the source field: it is still in no area, so it reads
  // 0, while the lookup by caption below reads 4.
  EXPECT_EQ(Field(table, "Qty").GetValue("Orientation").AsLong(), 0);
  EXPECT_EQ(Field(table, "Qty").GetValue("Name").AsString(), "Qty");
  EXPECT_EQ(Field(table, "PARTS").GetValue("Orientation").AsLong(), 4);
  EXPECT_EQ(table.Get("PivotFields").ForEach().size(), 5u);  // the data field not among them
  // Hiding an item of a field in no area is accepted and filters nothing.
  Field(table, "Qty")
      .Get("PivotItems", {Value::String("(blank)")})
      .Set("Visible", Value::Bool(false));
  // The count takes filled cells only: East 3, West 1, and the empty rows give Region a "(blank)"
  // line with no value. That line would be the first to go if the hidden "(blank)" of Qty filtered
  // anything.
  table.CallNamed("AddFields", {{"RowFields", Value::String("Region")}});
  EXPECT_EQ(Joined(book.Grid()),
            Joined({"Parts", "Region|Total", "East|3", "West|1", "(blank)", "Grand Total|4"}));
}

// AddFields puts the fields given in their area: in place of the fields there without
// AddToTable (an area not given keeps its fields), after them with AddToTable true.
TEST(PivotMembers, AddFieldsReplacesAnAreaOrAddsToIt) {
  const std::vector<std::string> data = {"A|B|C|Qty", "a|x|p|1", "b|y|p|2"};
  const Value add = Value::Bool(true);
  const struct {
    const char* name;
    // One inner vector is the named arguments of one AddFields call, and the calls run in order on
    // the same table. In the last case A starts on the columns and is then named for the rows. A
    // field sits in one area at a time, so it leaves the columns and the grid ends with no column
    // field.
    std::vector<std::vector<automation::Named>> calls;
    std::vector<std::string> grid;
  } cases[] = {
      {"the rows given replace the rows, the columns stay",
       {{{"RowFields", Value::String("A")}, {"ColumnFields", Value::String("B")}},
        {{"RowFields", Value::String("C")}}},
       {"Sum of Qty|B", "C|x|y|Grand Total", "p|1|2|3", "Grand Total|1|2|3"}},
      {"the columns given replace the columns, the rows stay",
       {{{"RowFields", Value::String("A")}, {"ColumnFields", Value::String("B")}},
        {{"ColumnFields", Value::String("C")}}},
       {"Sum of Qty|C", "A|p|Grand Total", "a|1|1", "b|2|2", "Grand Total|3|3"}},
      {"AddToTable puts them after the area's fields",
       {{{"RowFields", Value::String("A")}},
        {{"RowFields", Value::String("C")}, {"AddToTable", add}}},
       {"Sum of Qty", "A|C|Total", "a|p|1", "a Total||1", "b|p|2", "b Total||2", "Grand Total||3"}},
      {"a field given for the rows leaves the columns",
       {{{"ColumnFields", Value::String("A")}},
        {{"RowFields", Value::Array({Value::String("B"), Value::String("A")})}}},
       {"Sum of Qty", "B|A|Total", "x|a|1", "x Total||1", "y|b|2", "y Total||2", "Grand Total||3"}},
  };
  for (const auto& c : cases) {
    Book book(data);
    // The range ends at the last record, so no "(blank)" items add lines or columns to the grids
    // expected.
    Ref table = book.Wizard("A1:D3");
    for (const auto& call : c.calls) table.CallNamed("AddFields", call);
    Ref qty = Field(table, "Qty");
    qty.Set("Orientation", Value::Long(4));
    // The two records hold 1 and 2, so a sum tells them apart in the grid where a count would show
    // 1 for both.
    qty.Set("Function", Value::Long(-4157));
    EXPECT_EQ(Joined(book.Grid()), Joined(c.grid)) << c.name;
  }
}

TEST(PivotMembers, PropertiesReadBack) {
  Book book(kInventory);
  Ref table = book.Wizard();
  table.Set("NullString", Value::Short(0));
  // The value is kept as text: a short goes in and a string comes back.
  EXPECT_EQ(table.GetValue("NullString").Describe(), "string:\"0\"");
  table.Set("ColumnGrand", Value::Bool(false));
  EXPECT_FALSE(table.GetValue("ColumnGrand").AsBool());
  // The two grand totals are separate settings, and turning one off must leave the other on.
  EXPECT_TRUE(table.GetValue("RowGrand").AsBool());
  Ref city = Field(table, "City");
  // Without an index the property gives all twelve elements. A field starts with just the first,
  // the automatic subtotal, turned on.
  EXPECT_EQ(city.GetValue("Subtotals").Describe(),
            "array[12](bool:true,bool:false,bool:false,bool:false,bool:false,bool:false,"
            "bool:false,bool:false,bool:false,bool:false,bool:false,bool:false)");
  city.Set("Subtotals", NoSubtotals());
  // With an index the property gives one element, counted from 1, so this reads the automatic
  // subtotal that was just turned off.
  EXPECT_FALSE(city.GetValue("Subtotals", {Value::Long(1)}).AsBool());
  Ref item = city.Get("PivotItems", {Value::String("(blank)")});
  EXPECT_EQ(item.GetValue("Name").AsString(), "(blank)");
  item.Set("Visible", Value::Bool(false));
  EXPECT_FALSE(item.GetValue("Visible").AsBool());
  Ref qty = Field(table, "Qty");
  // This has to come before NumberFormat, which is refused on a source field.
  qty.Set("Orientation", Value::Long(4));
  qty.Set("NumberFormat", Value::String("#,##0"));
  EXPECT_EQ(qty.GetValue("NumberFormat").AsString(), "#,##0");
}

// The cases below show the modes: 0 takes labels and data of the lines, 1 the labels, 2 the data,
// and 3 with an empty selector the table's first cell. An empty selector with mode 0 is the whole
// table.
struct SelectCase {
  const char* selector;
  int mode;
  const char* address;
  std::optional<bool> use_standard_name = std::nullopt;  // left out when not set
};

// PivotSelect sets the pivot sheet's selection; the application's Selection answers for
// it, one area per subtotal line.
TEST(PivotSelect, RowFieldSubtotalsAndWholeTable) {
  // Caption in row 1, headings in row 2, East's three lines in rows 3 to 5 and its total in 6,
  // West's line in 7 and its total in 8, the grand total in 9. The three row fields fill A to C
  // and the data is in D.
  const SelectCase cases[] = {
      {"'Region'[All;Total]", 0, "$A$6:$D$6,$A$8:$D$8"},
      {"Region[All;Total]", 0, "$A$6:$D$6,$A$8:$D$8"},
      {"'REGION'[all;total]", 0, "$A$6:$D$6,$A$8:$D$8"},
      {"'Region'[All;Total]", 1, "$A$6:$C$6,$A$8:$C$8"},
      {"'Region'[All;Total]", 2, "$D$6,$D$8"},
      {"", 0, "$A$1:$D$9"},
      {"", 3, "$A$1"},
      // The keywords read the same with standard names as in this engine's language.
      {"'Region'[All;Total]", 0, "$A$6:$D$6,$A$8:$D$8", true},
      {"'Region'[All;Total]", 1, "$A$6:$C$6,$A$8:$C$8", false},
      {"", 0, "$A$1:$D$9", true},
      {"", 3, "$A$1", true},
  };
  Book book(kInventory);
  Ref table = book.Wizard();
  Apply(table, InventorySetup());
  // The selection is read through the application, which finds it by way of its active document,
  // so the test book is registered as the only one.
  auto app = std::make_shared<ApplicationState>();
  app->documents = {book.doc()};
  app->active_document = 0;
  // The cases share one table, so each call must fully replace the selection left by the one
  // before.
  for (const SelectCase& c : cases) {
    // Leaving the argument out is a different call from passing false, so the unset cases send two
    // arguments and no third.
    if (c.use_standard_name) {
      table.Call("PivotSelect", {Value::String(c.selector), Value::Long(c.mode),
                                 Value::Bool(*c.use_standard_name)});
    } else {
      table.Call("PivotSelect", {Value::String(c.selector), Value::Long(c.mode)});
    }
    Ref selection(CurrentSelection(app), "Selection");
    EXPECT_EQ(selection.GetValue("Address").AsString(), c.address)
        << c.selector << " mode " << c.mode << " standard names "
        << (c.use_standard_name ? *c.use_standard_name ? "true" : "false" : "left out");
  }
}

TEST(PivotSelect, ColumnFieldSubtotalsAndQuotedNames) {
  // The heading holds a quote: the name is all between the first and the last quote.
  Book book({"Supplier|PO|Country|O'Brien's Region|Cost", "Acme|1|Brazil|Americas|10",
             "Acme|2|France|Europe|4", "Bolt|3|USA|Americas|8"});
  Ref table = book.Wizard();
  TableSetup s;
  s.rows = {"Supplier"};
  s.columns = {"O'Brien's Region", "Country"};
  s.data = "Cost";
  s.hide_blank_everywhere = true;
  // Without grand totals the table ends at the Europe total in column F and at Bolt in row 5,
  // which is where the expected areas stop.
  s.grand = false;
  Apply(table, s);
  std::string selector = "'O'Brien's Region'[All;Total]";
  // The argument is made from the variable's address, so the selector is a local that lives past
  // the call. This also covers a selector that arrives by reference and not by value.
  table.Call("PivotSelect", {Value::StringRef(&selector), Value::Long(0)});
  auto app = std::make_shared<ApplicationState>();
  app->documents = {book.doc()};
  app->active_document = 0;
  Ref selection(CurrentSelection(app), "Selection");
  // Americas: Brazil, USA, total in D; Europe: France, total in F; rows 2 to 5.
  EXPECT_EQ(selection.GetValue("Address").AsString(), "$D$2:$D$5,$F$2:$F$5");
  EXPECT_EQ(book.Grid()[1], "|Americas||Americas Total|Europe|Europe Total");
}

// Formatting the selection reaches every subtotal row and nothing else; the whole table
// of a large export counts its rows past the range of a short.
TEST(PivotSelect, SelectionFormattingAndLargeTable) {
  Book book(kInventory);
  Ref table = book.Wizard();
  Apply(table, InventorySetup());
  auto app = std::make_shared<ApplicationState>();
  app->documents = {book.doc()};
  app->active_document = 0;
  table.Call("PivotSelect", {Value::String("'Region'[All;Total]"), Value::Long(0)});
  Ref(CurrentSelection(app), "Selection").Get("Interior").Set("ColorIndex", Value::Short(8));
  const StyleTable& styles = book.doc()->book->styles();
  // A cell holds only a style number: it leads to a format, the format to a fill, and the fill to
  // the color.
  auto fill = [&](int row, int col) {
    return styles.fill(styles.format(book.active().Get(row, col).style).fill).color_index;
  };
  // The three checks take a label of the East total, the data cell of the West total, and the West
  // line between them, which must stay as it was.
  EXPECT_EQ(fill(6, 1), 8);
  EXPECT_EQ(fill(8, 4), 8);
  EXPECT_NE(fill(7, 1), 8);

  std::vector<std::string> rows = {"Part|Qty"};
  // Starting at 100000 keeps the names distinct and of one length. 40000 parts take the row count
  // past 32767, the largest short.
  for (int i = 0; i < 40000; ++i) rows.push_back("P" + std::to_string(100000 + i) + "|1");
  Book large(rows);
  Ref big = large.Wizard("A:B");
  TableSetup s;
  s.rows = {"Part"};
  s.data = "Qty";
  // The source is two whole columns, so Part has a "(blank)" item, which would add a row to the
  // count below.
  s.hide = {{"Part", "(blank)"}};
  Apply(big, s);
  big.Call("PivotSelect", {Value::String(""), Value::Long(0)});
  // The active index stays 0 and now means the large book, so the selection read next is that of
  // the big table.
  app->documents = {large.doc()};
  Ref selection(CurrentSelection(app), "Selection");
  // Caption, headings, 40000 parts and the grand total make 40003. The last row's data cell is
  // 40000, since every part has a quantity of 1.
  EXPECT_EQ(selection.Get("Rows").GetValue("Count").AsLong(), 40003);
  EXPECT_EQ(CellValue(large.active(), large.doc()->book->styles(), 40003, 2).AsDouble(), 40000);
}

// Formats applied to the selection that PivotSelect made of a field's subtotals are kept
// by the table as pivot formats, one per area, each property as it was set, and outlast
// a new layout; formats applied to any other selection, or to whole rows, are not.
TEST(PivotSelect, FormatsOfSubtotalSelectionsAreKeptByTheTable) {
  Book book(kInventory);
  Ref table = book.Wizard();
  TableSetup setup = InventorySetup();
  setup.rows = {"City", "Region", "Part"};  // Region, cache field 0, second on the rows
  // City is left out of this list, so City and Region both show subtotals and can both be selected
  // below.
  setup.no_subtotals = {"Part", "Qty"};
  Apply(table, setup);
  auto app = std::make_shared<ApplicationState>();
  app->documents = {book.doc()};
  app->active_document = 0;
  auto selection = [&] { return Ref(CurrentSelection(app), "Selection"); };
  // The lambda returns a copy, so each call shows the formats as they are at that moment.
  auto formats = [&] { return book.active().pivot_tables().at(0)->formats; };

  table.Call("PivotSelect", {Value::String("'Region'[All;Total]"), Value::Long(0)});
  Ref interior = selection().Get("Interior");
  interior.Set("ColorIndex", Value::Short(8));
  interior.Set("Pattern", Value::Long(1));
  interior.Set("PatternColorIndex", Value::Long(-4105));
  Ref font = selection().Get("Font");
  font.Set("Name", Value::String("Arial"));
  // One style name sets two properties: "Bold" means bold on and italic off, and both are expected
  // in the format below.
  font.Set("FontStyle", Value::String("Bold"));
  font.Set("Size", Value::Short(10));
  font.Set("Strikethrough", Value::Bool(false));
  font.Set("Superscript", Value::Bool(true));
  font.Set("Subscript", Value::Bool(false));  // leaves the superscript
  font.Set("Shadow", Value::Bool(false));
  font.Set("Underline", Value::Long(-4142));
  font.Set("ColorIndex", Value::Long(-4105));
  // Properties set to false or none are expected as set, not as absent. The format must tell
  // "strikethrough off" from "strikethrough never mentioned".
  DifferentialFormat want;
  want.fill_color_index = 8;
  want.pattern = FillPattern::kSolid;
  want.pattern_color_index = kColorAutomatic;
  want.font_name = "Arial";
  want.bold = true;
  want.italic = false;
  want.font_size = 10;
  want.strikethrough = false;
  want.vertical_align = 1;
  want.shadow = false;
  want.underline = Underline::kNone;
  want.font_color_index = kColorAutomatic;
  // Fill and font were set through two objects of the same selection, and both must end up in one
  // format.
  ASSERT_EQ(formats().size(), 1u);
  // Region is cache field 0 and second on the rows, hence 0 and 1; City, cache field 2 and first,
  // gives 2 and 0 below.
  EXPECT_EQ(formats()[0].area, (PivotArea{0, 1, SelectionPart::kDataAndLabels}));
  EXPECT_TRUE(formats()[0].format == want);

  // Labels only and data only are areas of their own; the same area again adds to its
  // format.
  table.Call("PivotSelect", {Value::String("'City'[All;Total]"), Value::Long(1)});
  selection().Get("Font").Set("Italic", Value::Bool(true));
  table.Call("PivotSelect", {Value::String("'City'[All;Total]"), Value::Long(2)});
  selection().Get("Interior").Set("ColorIndex", Value::Short(6));
  // This is the first area again, so the size there goes from 10 to 12 and the count stays at
  // three.
  table.Call("PivotSelect", {Value::String("'Region'[All;Total]"), Value::Long(0)});
  selection().Get("Font").Set("Size", Value::Short(12));
  ASSERT_EQ(formats().size(), 3u);
  EXPECT_EQ(formats()[0].format.font_size, 12);
  EXPECT_EQ(formats()[1].area, (PivotArea{2, 0, SelectionPart::kLabels}));
  EXPECT_EQ(formats()[1].format.italic, true);
  EXPECT_FALSE(formats()[1].format.HasFill());
  EXPECT_EQ(formats()[2].area, (PivotArea{2, 0, SelectionPart::kData}));
  EXPECT_EQ(formats()[2].format.fill_color_index, 6);
  EXPECT_FALSE(formats()[2].format.HasFont());

  // A new layout keeps them.
  table.Set("ColumnGrand", Value::Bool(false));
  // The property change leaves the table to be laid out again, and reading the grid makes that
  // happen before the formats are counted.
  book.Grid();
  EXPECT_EQ(formats().size(), 3u);

  // The whole table, a range selected afterwards and whole rows record nothing.
  table.Call("PivotSelect", {Value::String(""), Value::Long(0)});
  selection().Get("Interior").Set("ColorIndex", Value::Short(3));
  table.Call("PivotSelect", {Value::String("'Region'[All;Total]"), Value::Long(0)});
  // Selecting a plain range must end the link to the subtotals made by the call before. If it did
  // not, the bold set to false next would show in the first format, which is checked to be still
  // bold.
  book.ActiveSheet().Get("Range", {Value::String("B2")}).Call("Select");
  selection().Get("Font").Set("Bold", Value::Bool(false));
  table.Call("PivotSelect", {Value::String("'Region'[All;Total]"), Value::Long(0)});
  // The subtotals are still selected here, but the font is reached through the row and not through
  // the selection. A recorded size would be 14, and 12 is expected.
  book.ActiveSheet().Get("Rows", {Value::String("1:1")}).Get("Font").Set("Size", Value::Short(14));
  EXPECT_EQ(formats().size(), 3u);
  EXPECT_EQ(formats()[0].format.bold, true);
  EXPECT_EQ(formats()[0].format.font_size, 12);
}

// Range.PivotCell.PivotCellType over every cell of a table with two column fields: an
// outer item named like a subtotal ("Y Total") is an item, the real subtotals are
// subtotals, whatever the labels read. Digits: 0 value, 1 item, 2 subtotal, 3 grand
// total, 4 data field, 5 field button, 9 structural blank.
TEST(PivotCell, TypesFollowTheTableNotTheLabels) {
  Book book({"Supplier|PO|Country|Region|Cost", "Acme|1|A1|X|10", "Acme|2|B1|Y|4",
             "Bolt|3|C1|Y Total|8", "Bolt|4|A2|X|1"});
  Ref table = book.Wizard();
  TableSetup s;
  s.rows = {"Supplier"};
  s.columns = {"Region", "Country"};
  s.data = "Cost";
  s.no_subtotals = {"Supplier"};
  s.hide_blank_everywhere = true;
  Apply(table, s);
  // The digits below mean something only for this arrangement. F2 and G2 both read "Y Total": F2
  // is the subtotal of Y, digit 2, and G2 is the item of that name, digit 1.
  ASSERT_EQ(book.Grid()[1], "|X||X Total|Y|Y Total|Y Total|Y Total Total|Grand Total");
  const std::vector<std::string> want = {
      "455999999",  // caption, the column fields' buttons
      "911212123",  // outer items, a blank over X's second inner item, subtotals
      "511212123",  // the row field's button, the inner items
      "100000000", "100000000", "300000000"};
  for (size_t r = 0; r < want.size(); ++r) {
    std::string got;
    // The table is nine columns wide, A to I: the labels, two countries and a total for X, one
    // country and a total for each of the other two regions, and the grand total.
    for (int c = 1; c <= 9; ++c) {
      Ref cell = book.ActiveSheet().Get("Cells", {Value::Short(static_cast<int16_t>(r + 1)),
                                                  Value::Short(static_cast<int16_t>(c))});
      got += std::to_string(cell.Get("PivotCell").GetValue("PivotCellType").AsLong());
    }
    EXPECT_EQ(got, want[r]) << "row " << r + 1;
  }
  // The cell also leads back to the table it belongs to.
  EXPECT_EQ(book.ActiveSheet()
                .Get("Range", {Value::String("F2")})
                .Get("PivotCell")
                .Get("PivotTable")
                .GetValue("Name")
                .AsString(),
            "T");
  try {
    // J is the first column to the right of the table. The failure on the next line is needed
    // because a call that throws nothing would otherwise pass unnoticed.
    book.ActiveSheet().Get("Range", {Value::String("J1")}).Get("PivotCell");
    ADD_FAILURE() << "a cell outside the table has no PivotCell";
  } catch (const automation::AutomationError& e) {
    EXPECT_EQ(e.reason(), "the cell J1 of the sheet \"Sheet1\" is not in a pivot table");
  }
}

}  // namespace
}  // namespace engine::pivot_testing
