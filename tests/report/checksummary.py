"""Checks a record's summary.json against docs/summary.schema.json, and that every moment in it
reads back through Python's own ISO 8601 parser with its offset: checksummary.py SCHEMA JSON."""
import datetime
import json
import sys

import jsonschema

MOMENT_KEYS = {"time", "start", "first_time", "last_time", "made"}


def moments(value):
    if isinstance(value, dict):
        for key, item in value.items():
            if key in MOMENT_KEYS and isinstance(item, str):
                yield item
            else:
                yield from moments(item)
    elif isinstance(value, list):
        for item in value:
            yield from moments(item)


schema = json.load(open(sys.argv[1], encoding="utf-8"))
record = json.load(open(sys.argv[2], encoding="utf-8"))
jsonschema.validate(record, schema)
for text in moments(record):
    moment = datetime.datetime.fromisoformat(text)
    if moment.utcoffset() is None:
        sys.exit(f"{text}: no offset from UTC")
