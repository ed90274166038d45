"""Validates JSON files against a JSON Schema (draft 2020-12), with Debian's jsonschema.

Usage: validate_json.py SCHEMA FILE...
A FILE ending in .html is a footprint page: the report embedded in it is validated.
Prints every violation and exits with 1 when there is any.
"""

import json
import re
import sys

import jsonschema


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".html"):
        found = re.search(rb'<script type="application/json" id="footprint-data">(.*?)</script>',
                          data, re.S)
        if not found:
            raise ValueError(path + ": no embedded report")
        data = found.group(1)
    # The reports are ASCII; anything else is a fault of the writer.
    return json.loads(data.decode("ascii"))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    failed = False
    for path in sys.argv[2:]:
        for error in validator.iter_errors(load(path)):
            failed = True
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"{path}: at /{where}: {error.message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
