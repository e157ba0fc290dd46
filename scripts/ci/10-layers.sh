#!/usr/bin/env bash
# CI: the folders of src/ are layers, in the README's order.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/check_layers.sh
