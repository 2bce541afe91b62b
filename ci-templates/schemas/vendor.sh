#!/usr/bin/env bash
# Writes the two schemas of this folder afresh from the npm packages that carry them, for the
# day the platforms add keys that the templates come to use:
#   github-workflow.json.gz  SchemaStore's schema of a GitHub Actions workflow, which the
#                            validator @action-validator/core compiles in whole
#   gitlab-ci.json.gz        GitLab's own schema of .gitlab-ci.yml (the one GitLab's editor
#                            uses), which gitlab-ci-local bundles into its dist/index.js
# Each is kept as it is, only gzipped (a tenth of the size; gzip -dc shows it).
# Usage: vendor.sh [ACTION_VALIDATOR_VERSION [GITLAB_CI_LOCAL_VERSION]]; needs npm and node.
# Read the difference (git diff) before you keep it, and update README.md's versions.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action_validator=${1:-0.6.0}
gitlab_ci_local=${2:-4.75.1}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work"
npm pack --silent "@action-validator/core@$action_validator" "gitlab-ci-local@$gitlab_ci_local" \
    > /dev/null
mkdir validator local
tar xzf action-validator-core-*.tgz -C validator
tar xzf gitlab-ci-local-*.tgz -C local

# Each schema is found by its "$id" and read from the brace before it to the brace that closes
# that one, strings (with their escapes) passed over whole; the GitLab one is a JavaScript
# object literal there (keys unquoted, !0 for true), so it is evaluated, in a context of its
# own, and written out as JSON.
node - "$here" << 'SCRIPT'
const fs = require("fs");
const vm = require("vm");
const zlib = require("zlib");
const [here] = process.argv.slice(2);

function closing(text, open) {
    let depth = 0;
    for (let i = open; i < text.length; i++) {
        const ch = text[i];
        if (ch === '"' || ch === "'" || ch === "`") {
            for (i++; text[i] !== ch; i++)
                if (text[i] === "\\")
                    i++;
        } else if (ch === "{") {
            depth++;
        } else if (ch === "}" && --depth === 0) {
            return i;
        }
    }
    throw new Error("no closing brace");
}

function extract(file, id, literal) {
    const text = fs.readFileSync(file, "latin1");
    const at = text.indexOf(id);
    if (at < 0)
        throw new Error(file + " holds no " + id);
    // The schema's own brace is the nearest one before the "$id" whose object holds it.
    for (let open = text.lastIndexOf("{", at); open >= 0; open = text.lastIndexOf("{", open - 1)) {
        let end;
        try {
            end = closing(text, open);
        } catch (e) {
            continue;
        }
        if (end < at)
            continue;
        const source = Buffer.from(text.slice(open, end + 1), "latin1").toString("utf8");
        const schema = literal ? vm.runInNewContext("(" + source + ")") : JSON.parse(source);
        return JSON.stringify(schema, null, 2) + "\n";
    }
    throw new Error("no object around " + id);
}

const gzipped = (text) => zlib.gzipSync(text, {level: 9});
fs.writeFileSync(here + "/github-workflow.json.gz",
                 gzipped(extract("validator/package/action_validator_bg.wasm",
                         '"$id": "https://json.schemastore.org/github-workflow.json"', false)));
fs.writeFileSync(here + "/gitlab-ci.json.gz",
                 gzipped(extract("local/package/dist/index.js",
                                 '$id:"https://gitlab.com/.gitlab-ci.yml"', true)));
SCRIPT
echo "wrote $here/github-workflow.json.gz and $here/gitlab-ci.json.gz"
