// The rules of the pivot items' collation, which tools/gen_item_collation builds into the
// image the programs load (engine/pivot/item_collation_image.cc), and which the programs
// build from themselves where the running ICU refuses that image.
#ifndef ENGINE_PIVOT_ITEM_COLLATION_RULES_H_
#define ENGINE_PIVOT_ITEM_COLLATION_RULES_H_

namespace engine::pivot {

// The root collation, tailored:
// - the digit group moved ahead of space, punctuation and symbols (ICU does not move its
//   currency group behind the digits: currency signs other than "$", which the rules
//   place, stay ahead of them);
// - the ASCII punctuation in the application's order, right after the space;
// - hyphen-minus and apostrophe made ignorable (AppendSortKey breaks their ties).
// The strength, secondary (case is ignored, accents count after the letters themselves),
// is set on the collator, not in the rules.
inline constexpr char16_t kItemCollationRules[] =
    u"[reorder digit space punct symbol]"
    u"&' '<'!'<'\"'<'#'<'$'<'%'<'&'<'('<')'<'*'<','<'.'<'/'<':'<';'<'?'<'@'"
    u"<'['<\\\\<']'<'^'<'_'<'`'<'{'<'|'<'}'<'~'<'+'<'<'<'='<'>'"
    u"&[last tertiary ignorable]='-'=''";

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ITEM_COLLATION_RULES_H_
