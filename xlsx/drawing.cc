// xl/drawings/drawingN.xml: the chart sheet's one chart, anchored over the whole sheet.
#include "xlsx/parts.h"

namespace xlsx {

namespace {

// Writes the <xdr:graphicFrame> element that holds the chart.
void WriteGraphicFrame(XmlWriter& w) {
  w.Start("xdr:graphicFrame", {{"macro", ""}});
  w.Start("xdr:nvGraphicFramePr");
  w.Empty("xdr:cNvPr", {{"id", 2}, {"name", "Chart 1"}});
  w.Start("xdr:cNvGraphicFramePr");
  w.Empty("a:graphicFrameLocks", {{"noGrp", 1}});
  w.End("xdr:cNvGraphicFramePr");
  w.End("xdr:nvGraphicFramePr");
  // The frame's own offset and size stay zero; the position and size are given by the anchor in
  // DrawingXml.
  w.Start("xdr:xfrm");
  w.Empty("a:off", {{"x", 0}, {"y", 0}});
  w.Empty("a:ext", {{"cx", 0}, {"cy", 0}});
  w.End("xdr:xfrm");
  w.Start("a:graphic");
  w.Start("a:graphicData", {{"uri", kChartNs}});
  // The id is resolved through the drawing's own rels, where the packager points rId1 at the chart
  // with the same number.
  w.Empty("c:chart", {{"xmlns:c", kChartNs}, {"xmlns:r", kRelNs}, {"r:id", "rId1"}});
  w.End("a:graphicData");
  w.End("a:graphic");
  w.End("xdr:graphicFrame");
}

}  // namespace

// Takes no arguments because the text is the same for every chart sheet; only the rels beside it
// differ.
std::string DrawingXml() {
  XmlWriter w;
  w.Declaration();
  w.Start("xdr:wsDr", {{"xmlns:xdr", kSpreadsheetDrawingNs}, {"xmlns:a", kDrawingNs}});
  w.Start("xdr:absoluteAnchor");
  w.Empty("xdr:pos", {{"x", 0}, {"y", 0}});
  // In EMU, 914400 to the inch: about 10.18 by 6.65 inches.
  w.Empty("xdr:ext", {{"cx", 9308969}, {"cy", 6078325}});
  WriteGraphicFrame(w);
  w.Empty("xdr:clientData");
  w.End("xdr:absoluteAnchor");
  w.End("xdr:wsDr");
  return w.Take();
}

}  // namespace xlsx
