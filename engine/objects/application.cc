/*
 * Answers calls by member name for the application, its workbooks and its window, over one shared
 * ApplicationState. The objects are thin views made anew when asked for: each Invoke passes the
 * call to a table of members, and what they read or change lives in the state or in a Document.
 * OpenText turns a text file into a new Document, appends it to the state and makes it active; the
 * members that speak of something active then start from that document. Nothing is written until
 * Visible goes from false to true, when each open document is settled, written and, if the
 * settings ask for it, shown. Requests that cannot be met are thrown as CallRefused.
 */
#include "engine/objects/application.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "automation/global_interface.h"
#include "engine/file_name.h"
#include "engine/import/export_shape.h"
#include "engine/import/general_format.h"
#include "engine/import/text_import.h"
#include "engine/objects/application_constants.h"
#include "engine/objects/chart_api.h"
#include "engine/objects/excel_global.h"
#include "engine/objects/members.h"
#include "engine/objects/range_object.h"
#include "engine/objects/sheet_objects.h"
#include "engine/open_viewer.h"
#include "engine/pivot/item_text.h"
#include "engine/pivot/pivot_table.h"
#include "engine/pivot/sum_note.h"
#include "engine/present.h"
#include "engine/progress.h"

namespace engine {

namespace {

// Returns a shared pointer, so the caller keeps the document alive for as long as it works with
// it. Members that need a workbook go through here and so refuse with the same message instead of
// using a null document.
std::shared_ptr<Document> RequireActive(const std::shared_ptr<ApplicationState>& app) {
  auto doc = app->active();
  if (!doc) throw CallRefused("no workbook is open");
  return doc;
}

// Calls Item on `collection` with the arguments of `call`: Sheets(1) is Sheets.Item(1).
Value ItemOf(const automation::ObjectPtr& collection, const Invocation& call) {
  // Without arguments the collection itself is the result, so that Sheets.Count has an object to
  // ask. Named arguments are tested as well, because a call with only Index:=1 has a positional
  // count of 0 and still means Item.
  if (call.PositionalCount() == 0 && call.names.empty()) return Value::Object(collection);
  Invocation item = call;
  // The copy keeps the arguments and changes only what is asked for. The kind is set to a plain
  // get whatever the outer call's kind was, since Item is entered in the tables as a getter.
  item.member = "Item";
  item.kind = automation::CallKind::kGet;
  return collection->Invoke(item);
}

// A view on one open Document. Two objects made for the same workbook are different objects but
// share the document, so a change made through one is seen through the other.
class WorkbookObject : public automation::Object {
 public:
  explicit WorkbookObject(std::shared_ptr<Document> doc) : doc_(std::move(doc)) {}
  std::string_view TypeName() const override { return "Workbook"; }

  Value Invoke(const Invocation& call) override {
    static const Member<WorkbookObject> kMembers[] = {
        {"Name", &WorkbookObject::Name, nullptr},
        {"Sheets", &WorkbookObject::Sheets, nullptr},
        {"Worksheets", &WorkbookObject::Sheets, nullptr},
        {"Charts", &WorkbookObject::GetCharts, nullptr},
        {"ActiveChart", &WorkbookObject::GetActiveChart, nullptr},
        {"ActiveSheet", &WorkbookObject::GetActiveSheet, nullptr},
    };
    return DispatchMember<WorkbookObject>(*this, kMembers, call);
  }

 private:
  Value Name(const Invocation&) { return Value::String(doc_->book->name()); }
  Value Sheets(const Invocation& call) { return ItemOf(MakeSheetsCollection(doc_), call); }
  Value GetCharts(const Invocation& call) { return Charts(doc_, call); }
  Value GetActiveChart(const Invocation&) { return ActiveChart(doc_); }
  Value GetActiveSheet(const Invocation&) {
    // The sheet goes along as a raw pointer into the book, so the document is handed over with it
    // to keep that book alive.
    return Value::Object(MakeSheetObject(doc_, &doc_->book->active_sheet()));
  }

  std::shared_ptr<Document> doc_;
};

// Reads the application's list of documents at each call, so a collection fetched before an
// OpenText counts and finds the new workbook too. The list is in opening order, because OpenText
// appends.
class WorkbooksCollection : public automation::Object {
 public:
  explicit WorkbooksCollection(std::shared_ptr<ApplicationState> app) : app_(std::move(app)) {}
  std::string_view TypeName() const override { return "Workbooks"; }

  Value Invoke(const Invocation& call) override {
    static const Member<WorkbooksCollection> kMembers[] = {
        {"Item", &WorkbooksCollection::Item, nullptr},
        {"Count", &WorkbooksCollection::Count, nullptr},
        {"OpenText", &WorkbooksCollection::OpenText, nullptr},
    };
    return DispatchMember<WorkbooksCollection>(*this, kMembers, call);
  }

  Value Item(const Invocation& call) {
    const Value& index = RequiredParam(call, 0, "Index");
    if (index.IsText()) {
      std::string name = index.AsString();
      // Names are compared without regard to case, and the first match in opening order wins: of
      // two open workbooks with the same name, the one opened earlier answers.
      for (auto& d : app_->documents) {
        if (automation::EqualsIgnoreCase(d->book->name(), name)) {
          return Value::Object(std::make_shared<WorkbookObject>(d));
        }
      }
      throw CallRefused("there is no open workbook named \"" + name + "\"");
    }
    // Numbers count from 1: with two workbooks open, 1 and 2 are accepted and 2 reads
    // documents[1], while 0 and 3 are refused.
    int n = index.AsLong();
    if (n < 1 || n > static_cast<int>(app_->documents.size())) {
      throw CallRefused("subscript out of range: " + std::to_string(app_->documents.size()) +
                        " workbooks are open, not " + std::to_string(n));
    }
    return Value::Object(std::make_shared<WorkbookObject>(app_->documents[n - 1]));
  }
  Value Count(const Invocation&) {
    return Value::Long(static_cast<int32_t>(app_->documents.size()));
  }

  // Checks the arguments first, then imports into a document that nobody else can see yet. It
  // joins the application's list only near the end, so a refusal on the way leaves the open
  // workbooks and the active one as they were.
  Value OpenText(const Invocation& call) {
    // Parameters in the member's own order.
    std::string path = RequiredParam(call, 0, "Filename").AsString();
    TextImportOptions options;
    if (app_->settings.general_numbers) options.numbers = NumberReading::kGeneral;
    // An argument is looked up by its position or its name; a null result means it was left out.
    // The origin is only checked here, so the accepted numbers lead to the same import options.
    if (const Value* v = call.Param(1, "Origin")) {
      int origin = v->AsLong();
      if (origin != 2 && origin != 1252 && origin != 65001) {
        throw CallRefused("text origin " + std::to_string(origin) +
                          " is not supported (2, Windows text, is)");
      }
    }
    // Rows count from 1, and the value also decides further down whether the shape check runs.
    if (const Value* v = call.Param(2, "StartRow")) {
      options.start_row = v->AsLong();
      if (options.start_row < 1) throw CallRefused("StartRow must be 1 or more");
    }
    if (const Value* v = call.Param(3, "DataType")) {
      if (v->AsLong() != 1) throw CallRefused("only delimited text (DataType 1) can be imported");
    }
    if (const Value* v = call.Param(4, "TextQualifier")) {
      int q = v->AsLong();
      // The null character stands for no qualifier, and the question mark for a number that is not
      // known. No accepted number maps to the question mark, so it can serve as the mark of
      // failure: 2 gives the single quote, 3 gives the question mark and is refused.
      options.qualifier = q == xl::kTextQualifierDoubleQuote   ? '"'
                          : q == xl::kTextQualifierSingleQuote ? '\''
                          : q == xl::kTextQualifierNone        ? '\0'
                                                               : '?';
      if (options.qualifier == '?')
        throw CallRefused("unknown text qualifier " + std::to_string(q));
    }
    if (const Value* v = call.Param(5, "ConsecutiveDelimiter"))
      options.merge_separators = v->AsBool();
    // Tab, Semicolon, Comma, Space, Other, OtherChar: exactly one separator character.
    std::string separators;
    const char* kFlags[] = {"Tab", "Semicolon", "Comma", "Space"};
    const char kChars[] = {'\t', ';', ',', ' '};
    // The four flags are neighbours in the parameter list, so the position is 6 + i: Tab is 6,
    // Semicolon 7, Comma 8, Space 9. The order of kFlags and kChars must stay the same as that of
    // the parameters.
    for (int i = 0; i < 4; ++i) {
      if (const Value* v = call.Param(6 + i, kFlags[i]); v && v->AsBool()) separators += kChars[i];
    }
    if (const Value* v = call.Param(10, "Other"); v && v->AsBool()) {
      // OtherChar is looked at only when Other is true; passed alone it has no effect.
      const Value* c = call.Param(11, "OtherChar");
      std::string other = c ? c->AsString() : "";
      if (other.empty()) throw CallRefused("Other is set but OtherChar names no character");
      separators += other[0];  // only the first character counts
    }
    // Collecting the choices first lets one test catch both mistakes: Tab and Comma together give
    // two characters, no flag at all gives none, and both are refused.
    if (separators.size() != 1) {
      throw CallRefused("exactly one separator character must be chosen");
    }
    options.separator = separators[0];
    // The import reads numbers as US English writes them; the separators passed must
    // be those. Left out, they are the engine's own, the same.
    const struct {
      size_t index;
      const char* name;
      char separator;
    } kNumberSeparators[] = {{14, "DecimalSeparator", kDecimalSeparator},
                             {15, "ThousandsSeparator", kThousandsSeparator}};
    for (const auto& number : kNumberSeparators) {
      const Value* v = call.Param(number.index, number.name);
      // An argument that is passed but Empty counts as left out, so only a separator really given
      // is compared.
      if (!v || v->IsEmpty()) continue;
      std::string given = v->AsString();
      // The whole text is compared, not its first character, so a longer text that merely begins
      // with the right separator is refused too.
      if (given != std::string(1, number.separator)) {
        throw CallRefused(std::string(number.name) + " \"" + given +
                          "\" is not supported: the import reads numbers as US English writes "
                          "them, with \"" +
                          kDecimalSeparator + "\" before the decimals and \"" +
                          kThousandsSeparator + "\" between the thousands");
      }
    }

    auto doc = std::make_shared<Document>();
    std::string file_name = path.substr(FileNameStart(path));
    doc->book = std::make_unique<Workbook>(file_name);
    // The stem is kept in the document because Show needs it again when it writes the file; here
    // it also supplies the name of the one sheet.
    doc->export_stem = ExportStem(path);
    Worksheet& sheet = doc->book->InsertWorksheet(0, SheetNameForStem(doc->export_stem));
    ImportError error;
    // A local of the whole method, so it lasts past the import itself, through the shape check and
    // PrepareSheet, until OpenText returns.
    Phase phase("import");
    // file_name is captured by reference, so the callback must not outlive this method.
    auto progress = [&file_name](double share) { ShowProgress("importing " + file_name, share); };
    if (!ImportTextFile(path, options, *doc->book, sheet, &error, progress)) {
      // The import names the file itself when the failure is the file's, not a line's.
      std::string message = error.message;
      if (error.line > 0) {
        std::string where = "line " + std::to_string(error.line);
        if (error.column > 0) where += ", field " + std::to_string(error.column);
        message = "'" + path + "' " + where + ": " + message;
      } else if (message.find(path) == std::string::npos) {
        message = "'" + path + "': " + message;
      }
      throw CallRefused(message, error.cause);
    }
    // The shape is checked only when the import began at row 1; with a later StartRow the sheet is
    // taken as it is.
    if (options.start_row == 1 && !CheckExportShape(sheet, options.separator, &error)) {
      throw CallRefused("'" + path + "': " + error.message, error.cause);
    }
    doc->book->Activate(0);
    // The reports read the imported cells but never write them: their part is deflated
    // now, while the report runs, and joined at the write if the sheet stays unchanged.
    doc->prepared = PrepareSheet(sheet, app_->settings);
    // The active index comes from the new size, so the document must be appended first: the first
    // workbook makes the size 1 and the index 0.
    app_->documents.push_back(doc);
    app_->active_document = static_cast<int>(app_->documents.size()) - 1;
    return Value::Object(std::make_shared<WorkbookObject>(doc));
  }

 private:
  std::shared_ptr<ApplicationState> app_;
};

// Window state belongs to the application, but zoom belongs to whichever sheet is active when the
// call comes. A window object kept by the caller therefore follows later changes of the active
// sheet.
class WindowObject : public automation::Object {
 public:
  explicit WindowObject(std::shared_ptr<ApplicationState> app) : app_(std::move(app)) {}
  std::string_view TypeName() const override { return "Window"; }

  Value Invoke(const Invocation& call) override {
    static const Member<WindowObject> kMembers[] = {
        {"WindowState", &WindowObject::GetState, &WindowObject::SetState},
        {"Zoom", &WindowObject::GetZoom, &WindowObject::SetZoom},
    };
    return DispatchMember<WindowObject>(*this, kMembers, call);
  }

 private:
  // One table serves both directions: the getter looks for the state and the setter for the
  // number, so a state added here is known to both.
  static constexpr std::pair<int, WindowState> kStates[] = {
      {xl::kMaximized, WindowState::kMaximized},
      {xl::kMinimized, WindowState::kMinimized},
      {xl::kNormal, WindowState::kNormal},
  };
  Value GetState(const Invocation&) {
    for (const auto& [number, state] : kStates) {
      if (state == app_->window_state) return Value::Long(number);
    }
    return Value::Long(xl::kNormal);
  }
  void SetState(const Invocation& call) {
    int s = call.Assigned().AsLong();
    // The state changes only on a match, so an unknown number is refused with the old state still
    // in place.
    for (const auto& [number, state] : kStates) {
      if (number == s) {
        app_->window_state = state;
        return;
      }
    }
    throw CallRefused("unknown window state " + std::to_string(s) +
                      " (maximized -4137, minimized -4140, normal -4143)");
  }
  Value GetZoom(const Invocation&) {
    return Value::Long(RequireActive(app_)->book->active_sheet().zoom());
  }
  void SetZoom(const Invocation& call) {
    int z = call.Assigned().AsLong();
    // Both ends are allowed. The range is tested before the active workbook is looked up, so a bad
    // zoom is reported as such even when no workbook is open.
    if (z < 10 || z > 400) throw CallRefused("a zoom must lie between 10 and 400 percent");
    RequireActive(app_)->book->active_sheet().set_zoom(z);
  }

  std::shared_ptr<ApplicationState> app_;
};

// Holds nothing but the shared state, which is why Application can answer with a new object that
// behaves as the same application.
class ApplicationObject : public automation::Object {
 public:
  explicit ApplicationObject(std::shared_ptr<ApplicationState> app) : app_(std::move(app)) {}
  std::string_view TypeName() const override { return "Application"; }
  const std::shared_ptr<ApplicationState>& state() const { return app_; }

  Value Invoke(const Invocation& call) override {
    static const Member<ApplicationObject> kMembers[] = {
        {"Visible", &ApplicationObject::GetVisible, &ApplicationObject::SetVisible},
        {"Workbooks", &ApplicationObject::Workbooks, nullptr},
        {"ActiveWorkbook", &ApplicationObject::ActiveWorkbook, nullptr},
        {"ActiveSheet", &ApplicationObject::ActiveSheet, nullptr},
        {"ActiveWindow", &ApplicationObject::ActiveWindow, nullptr},
        {"ActiveChart", &ApplicationObject::GetActiveChart, nullptr},
        {"Selection", &ApplicationObject::Selection, nullptr},
        {"Sheets", &ApplicationObject::Sheets, nullptr},
        {"Worksheets", &ApplicationObject::Sheets, nullptr},
        {"Columns", &ApplicationObject::OnActiveSheet, nullptr},
        {"Rows", &ApplicationObject::OnActiveSheet, nullptr},
        {"Cells", &ApplicationObject::OnActiveSheet, nullptr},
        {"Range", &ApplicationObject::OnActiveSheet, nullptr},
        {"DisplayAlerts", &ApplicationObject::GetTrue, &ApplicationObject::Ignore},
        {"ScreenUpdating", &ApplicationObject::GetTrue, &ApplicationObject::Ignore},
        {"Name", &ApplicationObject::Name, nullptr},
        {"Hwnd", &ApplicationObject::Hwnd, nullptr},
        {"Application", &ApplicationObject::Itself, nullptr},
    };
    return DispatchMember<ApplicationObject>(*this, kMembers, call);
  }

 private:
  Value GetVisible(const Invocation&) { return Value::Bool(app_->visible); }
  void SetVisible(const Invocation& call) {
    bool visible = call.Assigned().AsBool();
    // Only the change from hidden to visible writes the workbooks; assigning True again does
    // nothing. The flag is set after Show has returned, so if Show throws, the application still
    // counts as hidden and a later True starts the writing again from the first document.
    if (visible && !app_->visible) Show();
    app_->visible = visible;
  }
  // Showing the application hands the user each open workbook as a file.
  void Show() {
    // The documents are finished one after the other, so a refusal at one of them leaves those
    // before it written and those after it untouched. Pivots are settled first, because the steps
    // that follow work on the document as it then stands.
    for (auto& doc : app_->documents) {
      SettlePivots(*doc);
      // Texts in a summed column are summed as nothing: the user is told, once a table.
      for (const auto& table : doc->pivots) {
        std::string note =
            pivot::TextLeftOutOfSum(*table, /*suggest_general=*/!app_->settings.general_numbers);
        // An empty note means there is nothing to tell about this table. The suggestion to read
        // numbers the general way is asked for only while that setting is off.
        if (!note.empty()) PrintNote(note);
      }
      // Comes after the pivots are settled and before the write, so that its changes to the
      // document reach the file.
      WidenForFinalFonts(*doc);
      ShowProgress("writing the workbook");
      Phase phase("write");
      PresentResult r = PresentWorkbook(*doc->book, doc->export_stem, app_->report_name,
                                        app_->settings, doc->prepared.get());
      // From here on the file exists. The path is printed before the viewer is started, and a path
      // that cannot be printed throws, so in that case no viewer opens.
      if (!r.ok) throw CallRefused(r.error, r.cause);
      HideProgress();
      if (app_->settings.print_path) PrintPath(r.path);
      OpenInViewer(r.path, *doc);
    }
  }
  // The path is the run's last line of output; a user who cannot read it (stdout closed,
  // full, or a pipe nobody reads) is told where the finished workbook is.
  void PrintPath(const std::string& path) {
    // Cleared so that a reason reported below stems from this print and not from some earlier
    // call. If the stream was already marked as failed, errno may stay 0, and the general wording
    // is used.
    errno = 0;
    std::printf("%s\n", path.c_str());
    // printf may only fill the buffer, so a closed or full output can first show at the flush. The
    // stream's error mark is tested as well, because it also records a failure in printf itself.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::string why = errno ? std::strerror(errno) : "a write failed";
      // The mark stays on the stream until it is cleared, and would make a later print look
      // failed; the reason is taken before this.
      std::clearerr(stdout);
      throw CallRefused("the workbook is written as '" + path +
                            "', but its path cannot be printed on standard output: " + why,
                        automation::Cause::kPathNotPrinted);
    }
  }
  // The workbook is in place by then: a viewer that cannot be started for want of memory
  // is only warned about, as one that fails is.
  void OpenInViewer(const std::string& path, const Document& doc) {
    if (!app_->settings.open_in_viewer) return;
    try {
      // The viewer is looked up last, and only when the file carries pivot parts and the document
      // has a pivot table.
      if (app_->settings.pivot_parts && !doc.pivots.empty() && DefaultViewerIsLibreOffice()) {
        PrintNote(
            "LibreOffice, the desktop's viewer for .xlsx files, relays the pivot table in its "
            "own style; REPORT_PIVOT=cells writes the pivot sheet's cells and formats as the "
            "report made them");
      }
      // The namespace must be written out: inside the class the plain name finds this member,
      // which hides the free function.
      engine::OpenInViewer(path, app_->report_name);
    } catch (const std::bad_alloc&) {
      // Memory has just run out, so the warning goes straight through fprintf without building a
      // string first.
      std::fprintf(stderr, "%s: warning: could not open %s in a viewer\n",
                   app_->report_name.c_str(), path.c_str());
    }
  }
  Value Workbooks(const Invocation& call) {
    return ItemOf(std::make_shared<WorkbooksCollection>(app_), call);
  }
  Value ActiveWorkbook(const Invocation&) {
    return Value::Object(std::make_shared<WorkbookObject>(RequireActive(app_)));
  }
  Value ActiveSheet(const Invocation&) {
    auto doc = RequireActive(app_);
    return Value::Object(MakeSheetObject(doc, &doc->book->active_sheet()));
  }
  Value ActiveWindow(const Invocation&) {
    // Called only for its refusal. The window returned is bound to the application, not to the
    // workbook that is active now.
    RequireActive(app_);
    return Value::Object(std::make_shared<WindowObject>(app_));
  }
  Value GetActiveChart(const Invocation&) { return ActiveChart(RequireActive(app_)); }
  Value Selection(const Invocation&) { return Value::Object(CurrentSelection(app_)); }
  Value Sheets(const Invocation& call) {
    return ItemOf(MakeSheetsCollection(RequireActive(app_)), call);
  }
  // Columns, Rows, Cells and Range of the application act on the active sheet.
  Value OnActiveSheet(const Invocation& call) {
    auto doc = RequireActive(app_);
    Sheet& sheet = doc->book->active_sheet();
    if (sheet.kind() != SheetKind::kWorksheet) {
      throw CallRefused("the active sheet \"" + sheet.name() + "\" is not a worksheet");
    }
    // The call is passed on unchanged, its member name included, so one handler serves all four
    // names and the sheet object picks the right one.
    return MakeSheetObject(doc, &sheet)->Invoke(call);
  }
  // Read together with Ignore: DisplayAlerts and ScreenUpdating accept an assignment, drop it, and
  // still read as True afterwards.
  Value GetTrue(const Invocation&) { return Value::Bool(true); }
  void Ignore(const Invocation&) {}
  Value Name(const Invocation&) { return Value::String("Spreadsheet"); }
  Value Hwnd(const Invocation&) { return Value::Long(app_->window_handle); }
  Value Itself(const Invocation&) {
    return Value::Object(std::make_shared<ApplicationObject>(app_));
  }

  std::shared_ptr<ApplicationState> app_;
};

// The global object answers for the application it was bound to: its Selection and
// every member of the application by name.
class GlobalObject : public automation::GlobalInterface {
 public:
  explicit GlobalObject(std::shared_ptr<automation::Object> app) : app_(std::move(app)) {}
  std::string_view TypeName() const override { return "Global"; }
  // Passing the call on as it is makes the application's members reachable without naming the
  // application.
  Value Invoke(const Invocation& call) override { return app_->Invoke(call); }
  automation::ObjectPtr get_Selection(int32_t /*lcid: one locale is served*/) override {
    // The cast is unchecked, so MakeGlobal must be given an object that came from MakeApplication.
    auto* a = static_cast<ApplicationObject*>(app_.get());
    return CurrentSelection(a->state());
  }

 private:
  std::shared_ptr<automation::Object> app_;
};

}  // namespace

std::shared_ptr<automation::Object> MakeApplication(std::string report_name,
                                                    const ApplicationSettings& settings) {
  // Shared by all applications of the process, and atomic so that two made at the same time get
  // different handles. It is raised before use: the first application gets 1, the second 2.
  static std::atomic<int32_t> last_window_handle{0};
  pivot::StartItemCollation();  // ready by the time the first table is laid out
  auto state = std::make_shared<ApplicationState>();
  state->report_name = std::move(report_name);
  state->settings = settings;
  state->window_handle = ++last_window_handle;
  return std::make_shared<ApplicationObject>(state);
}

automation::ObjectPtr CurrentSelection(const std::shared_ptr<ApplicationState>& app) {
  auto doc = RequireActive(app);
  Sheet& sheet = doc->book->active_sheet();
  if (sheet.kind() == SheetKind::kChartSheet) {
    return ChartObject(doc, static_cast<ChartSheet*>(&sheet));
  }
  // What is not a chart sheet is taken to be a worksheet; a further kind of sheet would need its
  // own branch before this cast.
  auto& ws = static_cast<Worksheet&>(sheet);
  return MakeSelectionRange(doc, &ws);
}

automation::ObjectPtr MakeGlobal(std::string_view iid, std::shared_ptr<automation::Object> app) {
  // Ids that differ only in the case of their letters are the same interface.
  if (!automation::EqualsIgnoreCase(iid, kGlobalInterfaceId)) {
    throw CallRefused("no such interface " + std::string(iid));
  }
  return std::make_shared<GlobalObject>(std::move(app));
}

}  // namespace engine
