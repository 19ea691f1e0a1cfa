# Sources compiled on their own instead of in a unity batch. A source joins the batches of its
# target unless it declares a name at file scope (helpers in anonymous namespaces, file-local
# state, `using namespace` of a per-file namespace) that another file of its target declares
# differently; such a clash is fixed at its cause, by a more specific name or a shared helper,
# so this list stays empty unless a file truly cannot share a batch (then say why beside it).
# Paths are relative to the repository's root.
set(MORAVEL_UNITY_EXCLUDED
)
