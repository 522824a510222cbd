// The .rels parts: one <Relationship> per link from a part.
#include "xlsx/parts.h"

namespace xlsx {

std::string RelationshipsXml(const std::vector<Relationship>& rels) {
  XmlWriter w;
  w.Declaration();
  w.Start("Relationships",
          {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}});
  for (const Relationship& r : rels) {
    std::string type = std::string(kRelNs) + "/" + r.type;
    w.Empty("Relationship", {{"Id", r.id}, {"Type", type}, {"Target", r.target}});
  }
  w.End("Relationships");
  return w.Take();
}

}  // namespace xlsx
