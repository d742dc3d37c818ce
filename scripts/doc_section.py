"""A generated section of a document: the lines between its begin and end
marker comments, which scripts write and nobody edits by hand."""


def read(path, begin, end):
    """The text between the markers, or None when the document lacks them."""
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    if begin not in doc or end not in doc:
        return None
    return doc.split(begin, 1)[1].split(end, 1)[0]


def replace(path, begin, end, text):
    """Puts text between the markers; the rest of the document stays as it is."""
    with open(path, encoding="utf-8") as f:
        doc = f.read()
    if begin not in doc or end not in doc:
        raise SystemExit(f"{path} has no {begin} … {end} markers")
    head, rest = doc.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + begin + "\n" + text + end + tail)
