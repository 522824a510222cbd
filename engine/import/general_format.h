// The General format's reading of one imported field (US English): numbers with their
// display format, whole dates, logical values and error values; everything else text.
// A number keeps 15 significant digits: one written with a decimal point or an exponent
// is rounded to 15 ("0.30000000000000004" is 0.3), as the application reads it.
// Conversions that would lose what the file says are refused, so such fields stay text:
// leading zeros, a whole number with more than 15 significant digits (a code such as
// "1234567890123456"), and date or time look-alikes other than the two whole-date forms
// m/d/yyyy and yyyy-mm-dd. Nothing ever becomes a formula.
// Read as the application's General format reads them (NumberReading::kGeneral), leading
// zeros and the digits past the 15th of a whole number are dropped instead: "00123" is
// 123 and "1234567890123456789" is 1234567890123450000. The other rules stay: a trailing
// minus is text to the application too, the other date and time forms depend on the day
// of the run and the machine's regional settings, and a formula would run the export.
#ifndef ENGINE_IMPORT_GENERAL_FORMAT_H_
#define ENGINE_IMPORT_GENERAL_FORMAT_H_

#include <cstdint>
#include <string_view>

namespace engine {

// The separators of the numbers ConvertGeneral reads, as US English writes them. The
// import reads no others: OpenText refuses a DecimalSeparator or ThousandsSeparator
// that differs.
inline constexpr char kDecimalSeparator = '.';
inline constexpr char kThousandsSeparator = ',';

// The number format a converted number is shown with.
enum class GeneralFormat : uint8_t {
  kGeneral,     // 123, -1.5, .5
  kThousands,   // 1,234            #,##0
  kThousands2,  // 1,234.5          #,##0.00
  kScientific,  // 1E5              0.00E+00
  kPercent,     // 50%              0%
  kPercent2,    // 12.5%            0.00%
  kCurrency,    // $5               $#,##0
  kCurrency2,   // $1,234.50        $#,##0.00
  kDate,        // 1/2/2005         m/d/yyyy
};
inline constexpr int kGeneralFormatCount = 9;

const char* GeneralFormatCode(GeneralFormat format);

struct GeneralValue {
  enum class Kind : uint8_t { kText, kNumber, kBool, kError } kind = Kind::kText;
  GeneralFormat format = GeneralFormat::kGeneral;
  bool boolean = false;
  int32_t error = 0;
  double number = 0;
};

// How fields that may be codes are read.
enum class NumberReading : uint8_t {
  kKeepCodes,  // leading zeros and whole numbers of more than 15 digits stay text
  kGeneral,    // as the application reads them: numbers, their extra digits dropped
};

// Reads `field` as the General format does. Blanks around a number, date, logical or
// error value are ignored for recognition; a field left as text keeps them.
GeneralValue ConvertGeneral(std::string_view field,
                            NumberReading reading = NumberReading::kKeepCodes);

// The serial day number of a date in the 1900 date system (1 = 1 January 1900), which
// counts a 29 February 1900; 0 when the date is not one the system can hold (a year
// before 1900 or after 9999, a month or day out of range).
int DateSerial(int year, int month, int day);

}  // namespace engine

#endif  // ENGINE_IMPORT_GENERAL_FORMAT_H_
