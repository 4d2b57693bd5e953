#!/usr/bin/env python3
"""Validates kestrune-fetch reports against the report's JSON Schema.

    validate_report.py SCHEMA REPORT...

Each report must be valid UTF-8 and valid JSON, and conform to the schema; the first one that
is not is named with the reason, and the exit status is 1.
"""
import json
import sys

import jsonschema


def main():
    schema_path, *reports = sys.argv[1:]
    with open(schema_path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    for path in reports:
        with open(path, "rb") as report_file:
            text = report_file.read().decode("utf-8")  # strict: invalid UTF-8 fails here
        errors = sorted(validator.iter_errors(json.loads(text)), key=str)
        if errors:
            print(f"{path}: {errors[0].message} at {list(errors[0].absolute_path)}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
