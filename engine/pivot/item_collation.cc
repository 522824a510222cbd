#include "engine/pivot/item_collation.h"

#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/pivot/icu_memory.h"
#include "engine/pivot/item_collation_rules.h"

namespace engine::pivot {

namespace {

// ICU's classes have an operator new that returns null when memory runs out, and ICU
// reports it as U_MEMORY_ALLOCATION_ERROR: both are the run's "not enough memory", not a
// fault of the collation.
void ThrowOnFailure(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("the item collation cannot be built: ") +
                             u_errorName(status));
  }
}

// `collator` as made with `status`, at secondary strength (set through the call that
// reports its failure).
std::unique_ptr<icu::Collator> AtSecondaryStrength(std::unique_ptr<icu::Collator> collator,
                                                   UErrorCode status) {
  if (!collator) throw std::bad_alloc();
  if (U_SUCCESS(status)) collator->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
  ThrowOnFailure(status);
  return collator;
}

bool IsRunningIcu(const char* version) {
  UVersionInfo running;
  u_getVersion(running);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(running, text);
  return std::strcmp(text, version) == 0;
}

}  // namespace

std::unique_ptr<icu::Collator> MakeItemCollatorFromRules(const char16_t* rules_text) {
  UseIcuMemoryReserve();
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  icu::UnicodeString reason;
  // The rules are read in place (an alias of the constant), not copied.
  const icu::UnicodeString rules(true, rules_text, -1);
  // Built before its status is passed on: the order in which a call's arguments are
  // evaluated is not fixed, and GCC takes the status first.
  std::unique_ptr<icu::Collator> collator(new icu::RuleBasedCollator(rules, where, reason, status));
  return AtSecondaryStrength(std::move(collator), status);
}

std::unique_ptr<icu::Collator> MakeItemCollator(std::span<const uint8_t> image,
                                                const char* icu_version) {
  UseIcuMemoryReserve();
  if (!IsRunningIcu(icu_version)) return MakeItemCollatorFromRules();
  // The image is a tailoring of the root collation, loaded over it.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> root(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (!root) throw std::bad_alloc();
  ThrowOnFailure(status);
  if (root->getDynamicClassID() != icu::RuleBasedCollator::getStaticClassID()) {
    return MakeItemCollatorFromRules();
  }
  std::unique_ptr<icu::Collator> collator(
      new icu::RuleBasedCollator(image.data(), static_cast<int32_t>(image.size()),
                                 static_cast<const icu::RuleBasedCollator*>(root.get()), status));
  if (!collator || status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  // Refused (another format or root collation version): the rules make the same order.
  if (U_FAILURE(status)) return MakeItemCollatorFromRules();
  return AtSecondaryStrength(std::move(collator), status);
}

std::unique_ptr<icu::Collator> MakeItemCollator() {
  return MakeItemCollator(std::span<const uint8_t>(kItemCollationImage, kItemCollationImageSize),
                          kItemCollationIcuVersion);
}

}  // namespace engine::pivot
