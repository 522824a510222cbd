/*
 * Writes a workbook as a zip package, one part after another, into an output sink. The part
 * numbering and the shared strings are settled while the packager is constructed; after that, each
 * writer takes its names and ids from that one layout, so links between parts agree. Small parts
 * are built as a whole string and added in one call, while worksheets, shared strings and pivot
 * parts go through entry writers that share one context of zip, threads, error and timings. The
 * first failure stops the run.
 */
#include "xlsx/packager.h"

#include <algorithm>
#include <chrono>

#include "xlsx/parts.h"
#include "xlsx/prepared_sheet.h"
#include "xlsx/zip_writer.h"

namespace xlsx {

namespace {

class Packager {
 public:
  // The context gets a null error here, so nothing may be added to the zip until Write has set it.
  Packager(const engine::Workbook& book, const WriteOptions& options, OutputSink& out)
      : book_(book),
        layout_(BuildLayout(book, options.pivot_parts)),
        prepared_(options.prepared),
        strings_(MakeStrings(book, options)),
        zip_(out),
        context_{zip_, CompressionThreads(options.threads), nullptr, options.times} {}

  bool Write(std::string* error) {
    context_.error = error;
    // The && chain fixes the part order and skips everything after a failure, so Finish runs only
    // when all parts went in. Shared strings precede the sheets, which works because their table
    // was gathered at construction.
    return WriteContentTypes() && WriteRootRels() && WriteWorkbook() && WriteWorkbookRels() &&
           WriteStyles() && WriteSharedStrings() && WriteSheets() && WritePivotParts() &&
           zip_.Finish(error);
  }

 private:
  // Writes [Content_Types].xml.
  bool WriteContentTypes() { return Add("[Content_Types].xml", ContentTypesXml(layout_)); }

  // Writes _rels/.rels: the package's link to the workbook.
  bool WriteRootRels() {
    return Add("_rels/.rels", RelationshipsXml({{"rId1", "officeDocument", "xl/workbook.xml"}}));
  }

  // Writes xl/workbook.xml.
  bool WriteWorkbook() { return Add("xl/workbook.xml", WorkbookXml(layout_)); }

  // Writes xl/_rels/workbook.xml.rels.
  bool WriteWorkbookRels() {
    return Add("xl/_rels/workbook.xml.rels", RelationshipsXml(WorkbookRels(layout_)));
  }

  // Writes xl/styles.xml.
  bool WriteStyles() {
    return Add("xl/styles.xml", StylesXml(book_.styles(), DifferentialFormats(layout_)));
  }

  // Writes xl/sharedStrings.xml.
  bool WriteSharedStrings() { return WriteSharedStringsEntry(strings_, book_.strings(), context_); }

  // Writes every sheet with its rels, and a chart sheet's drawing and chart.
  bool WriteSheets() {
    for (const SheetEntry& e : layout_.sheets) {
      if (e.worksheet) {
        // The cast is unchecked and relies on the layout's worksheet flag matching the sheet's
        // real type.
        const auto& sheet = static_cast<const engine::Worksheet&>(*e.sheet);
        std::string path = WorksheetPath(e.number);
        auto start = std::chrono::steady_clock::now();
        // A sheet deflated ahead is used only if it accepts this sheet and this string table;
        // otherwise the sheet is generated now.
        bool ok = prepared_ && prepared_->Usable(sheet, strings_)
                      ? prepared_->Write(e.active, path, strings_, context_)
                      : WriteWorksheetEntry(sheet, e.active, path, strings_, context_);
        // Timed before the result is checked, so a failed sheet's time counts too.
        if (context_.times) {
          context_.times->sheets +=
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (!ok) return false;
        std::vector<Relationship> rels = WorksheetRels(layout_, e);
        // A worksheet that links to nothing gets no .rels part.
        if (!rels.empty() && !Add(RelsPathOf(path), RelationshipsXml(rels))) return false;
      } else {
        const auto& sheet = static_cast<const engine::ChartSheet&>(*e.sheet);
        std::string path = ChartsheetPath(e.number);
        // One number ties the chain together: chart sheet 2 links to drawing2.xml, which links to
        // chart2.xml. The drawing's rId1 must match the r:id that ChartsheetXml writes.
        std::string n = std::to_string(e.number);
        if (!Add(path, ChartsheetXml(sheet, e.active)) ||
            !Add(RelsPathOf(path),
                 RelationshipsXml({{"rId1", "drawing", "../drawings/drawing" + n + ".xml"}})) ||
            !Add(DrawingPath(e.number), DrawingXml()) ||
            !Add(RelsPathOf(DrawingPath(e.number)),
                 RelationshipsXml({{"rId1", "chart", "../charts/chart" + n + ".xml"}})) ||
            !Add(ChartPath(e.number), ChartXml(book_, sheet.chart()))) {
          return false;
        }
      }
    }
    return true;
  }

  // Writes each pivot table with its rels, and its cache definition.
  bool WritePivotParts() {
    // Empty when the options leave pivot parts out, so nothing is written then.
    for (const PivotEntry& p : layout_.pivots) {
      std::string table = PivotTablePath(p.number);
      std::string n = std::to_string(p.number);
      if (!WritePivotTableEntry(*p.table, p.cache_id, p.first_dxf, table, context_) ||
          !Add(RelsPathOf(table),
               RelationshipsXml({{"rId1", "pivotCacheDefinition",
                                  "../pivotCache/pivotCacheDefinition" + n + ".xml"}})) ||
          !WritePivotCacheEntry(*p.table, PivotCachePath(p.number), context_)) {
        return false;
      }
    }
    return true;
  }

  // The shared strings, gathered on the writer's threads; a sheet deflated ahead has
  // its texts gathered by its job already.
  static SharedStrings MakeStrings(const engine::Workbook& book, const WriteOptions& options) {
    // Static, as it runs while the members are still being initialized. Without a prepared sheet,
    // known keeps its defaults.
    KnownTexts known;
    if (options.prepared) known.sheet = options.prepared->KnownTexts(&known.ids, &known.texts);
    return SharedStrings(book, CompressionThreads(options.threads), known);
  }

  bool Add(const std::string& name, const std::string& xml) {
    return zip_.AddEntry(name, xml, context_.error);
  }

  const engine::Workbook& book_;
  PackageLayout layout_;
  PreparedSheet* prepared_;
  SharedStrings strings_;
  ZipWriter zip_;
  WriteContext context_;  // zip_, the threads, the timings; the error once Write starts
};

}  // namespace

bool WritePackage(const engine::Workbook& book, const WriteOptions& options, OutputSink& out,
                  std::string* error) {
  Packager packager(book, options, out);
  return packager.Write(error);
}

}  // namespace xlsx
