#!/usr/bin/python3
# Checks the CI files of ci-templates/ as their platforms read them, with Debian's python3-yaml
# and python3-jsonschema and no network:
#   validate.py SCHEMA FILE...   each FILE (YAML) against SCHEMA (JSON Schema, gzipped or not);
#                                exit 0 when every one is valid, 1 when one is not (each error
#                                printed with where it is), 2 when a file cannot be read
#   validate.py --steps FILE DIR writes each shell step of FILE into DIR/step-N.sh, for
#                                shellcheck: a GitHub workflow's run: steps, a GitLab job's
#                                before_script and script (one shell) and after_script
# YAML is read as the platforms read it: on, off, yes and no are strings (a workflow's "on:" is
# a key, not true), and a key given twice in one mapping is an error.
import gzip
import json
import os
import re
import sys

import jsonschema
import yaml


class Loader(yaml.SafeLoader):
    pass


Loader.yaml_implicit_resolvers = {
    first: [(tag, regexp) for tag, regexp in resolvers if tag != "tag:yaml.org,2002:bool"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()
}
Loader.add_implicit_resolver(
    "tag:yaml.org,2002:bool", re.compile(r"^(?:true|True|TRUE|false|False|FALSE)$"), list("tTfF")
)


def mapping_once(loader, node, deep=False):
    seen = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node, deep=deep)
        if key in seen:
            raise yaml.constructor.ConstructorError(
                None, None, f"the key {key!r} is given twice", key_node.start_mark
            )
        seen.add(key)
    return loader.construct_mapping(node, deep=deep)


Loader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, mapping_once)


def read_yaml(path):
    with open(path, encoding="utf-8") as file:
        return yaml.load(file, Loader=Loader)


def read_schema(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as file:
        return json.load(file)


def validate(schema_path, paths):
    schema = read_schema(schema_path)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    valid = True
    for path in paths:
        try:
            document = read_yaml(path)
        except yaml.YAMLError as error:
            print(f"{path}: not YAML as the platforms read it: {error}")
            valid = False
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
            for where, message in explained(error):
                print(f"{path}: {where}: {message}")
            valid = False
    return 0 if valid else 1


# An error under "oneOf" or "anyOf" (a job that is neither of the kinds of job) says only that
# none fits; the errors of each branch that reach deepest say why, a few of them.
def explained(error):
    leaves = []
    pending = [error]
    while pending:
        e = pending.pop(0)
        if e.context:
            pending.extend(e.context)
        else:
            leaves.append(e)
    deepest = max(len(e.absolute_path) for e in leaves)
    said = []
    for e in leaves:
        if len(e.absolute_path) == deepest:
            where = "/".join(str(p) for p in e.absolute_path) or "(the top)"
            message = e.message if len(e.message) <= 200 else e.message[:200] + "..."
            if (where, message) not in said:
                said.append((where, message))
    return said[:5]


def lines(script):
    if isinstance(script, str):
        return [script]
    if isinstance(script, list):
        return [line for item in script for line in lines(item)]
    return []


def steps(path, folder):
    document = read_yaml(path)
    found = []
    if isinstance(document.get("jobs"), dict):
        for job in document["jobs"].values():
            for step in job.get("steps", []):
                if "run" in step:
                    found.append(step["run"])
    else:
        for name, job in document.items():
            if isinstance(job, dict) and "script" in job:
                found.append("\n".join(lines(job.get("before_script")) + lines(job["script"])))
                if "after_script" in job:
                    found.append("\n".join(lines(job["after_script"])))
    for n, script in enumerate(found, 1):
        with open(os.path.join(folder, f"step-{n}.sh"), "w", encoding="utf-8") as file:
            file.write("#!/usr/bin/env bash\n" + script + "\n")
    print(f"{path}: {len(found)} steps")
    return 0


def main(args):
    try:
        if len(args) == 3 and args[0] == "--steps":
            return steps(args[1], args[2])
        if len(args) >= 2 and not args[0].startswith("-"):
            return validate(args[0], args[1:])
    except (OSError, ValueError, yaml.YAMLError) as error:
        print(f"validate.py: {error}", file=sys.stderr)
        return 2
    print("usage: validate.py SCHEMA FILE... | validate.py --steps FILE DIR", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
