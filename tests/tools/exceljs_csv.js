#!/usr/bin/env node
// Usage: exceljs_csv.js FILE.xlsx OUTDIR
// Has ExcelJS read FILE and writes each worksheet's values to OUTDIR/<sheet name>.csv:
// comma separated, double quotes, UTF-8, from cell A1; numbers in JavaScript's shortest
// form, TRUE and FALSE, errors as their text, a date as its serial number. A load that
// fails (exit status 1, the reason on stderr) is a finding too.
// ExcelJS is installed beside this script (package.json) by scripts/install-test-deps.sh.
'use strict';
const fs = require('fs');
const path = require('path');
const ExcelJS = require(path.join(__dirname, 'node_modules', 'exceljs'));

const kDayMs = 86400000;
const kEpochMs = Date.UTC(1899, 11, 30);  // serial 0 of the 1900 date system

function text(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
  if (value instanceof Date) return String((value.getTime() - kEpochMs) / kDayMs);
  if (typeof value !== 'object') return String(value);
  if (value.error !== undefined) return value.error;
  if (value.richText !== undefined) return value.richText.map((run) => run.text).join('');
  if (value.result !== undefined) return text(value.result);
  return JSON.stringify(value);
}

function csvField(field) {
  return /[",\r\n]/.test(field) ? '"' + field.replace(/"/g, '""') + '"' : field;
}

async function main(argv) {
  if (argv.length !== 2) {
    process.stderr.write('usage: exceljs_csv.js FILE.xlsx OUTDIR\n');
    return 2;
  }
  const [file, outdir] = argv;
  const book = new ExcelJS.Workbook();
  try {
    await book.xlsx.readFile(file);
  } catch (error) {
    process.stderr.write(`exceljs_csv: ${file}: ${error.message}\n`);
    return 1;
  }
  fs.mkdirSync(outdir, {recursive: true});
  book.eachSheet((sheet) => {
    const rows = [];
    sheet.eachRow({includeEmpty: false}, (row, number) => {
      const fields = [];
      row.eachCell({includeEmpty: false}, (cell, column) => {
        fields[column - 1] = csvField(text(cell.value));
      });
      rows[number - 1] = Array.from(fields, (field) => field || '').join(',');
    });
    const lines = Array.from(rows, (line) => line || '');
    fs.writeFileSync(path.join(outdir, sheet.name + '.csv'), lines.join('\n') + '\n');
  });
  return 0;
}

main(process.argv.slice(2)).then((status) => process.exit(status));
