#!/usr/bin/env python3
"""Rewrites the generated parts of FeatureCalls.cpp: one row per row of the
feature registration table, listing every operation of its interface that has
a single declaration (overloads cannot be named by a member pointer alone)."""
import glob
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, '..', '..', 'external', 'portix', 'Source')
FEATURES = os.path.join(SOURCE, 'features')
TARGET = os.path.join(HERE, 'FeatureCalls.cpp')


def registration_rows():
    table = open(os.path.join(FEATURES, 'FeatureRegistrationTable.cpp')).read()
    pattern = (r'FEATURE_ROW\((\d), (\w{4}), (\w+)\)'
               r'|row<(\w+), (\w+)>\(0x(\w{4}), (\d)\)')
    for m in re.finditer(pattern, table):
        if m.group(1):
            yield int(m.group(1)), m.group(2), 'IFeature%s%s' % (m.group(2), m.group(3))
        else:
            yield int(m.group(7)), m.group(6), m.group(4)


def class_body(text, name):
    """The text of class `name` at its own nesting level (nested classes left out)."""
    m = re.search(r'class %s\b[^{;]*\{' % name, text)
    if not m:
        return ''
    body, depth = '', 1
    for c in text[m.end():]:
        if c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                break
        elif depth == 1:
            body += c
    return body


def operations(path, interface):
    text = re.sub(r'//[^\n]*', '', open(path).read())
    # The operations are declared on the II-interface the interface derives from.
    body = class_body(text, interface) + class_body(text, 'I' + interface)
    names = re.findall(r'virtual\s+[^;{}()]*?\b(\w+)\s*\([^;{}]*?\)\s*(?:const\s*)?=\s*0\s*;',
                       body, re.S)
    return [n for n in dict.fromkeys(names) if names.count(n) == 1]


def main():
    headers = {os.path.basename(p)[:-4]: p for p in glob.glob(FEATURES + '/*/IFeature*.hpp')}
    includes, rows = set(), []
    for kind, feature_id, interface in registration_rows():
        path = headers[interface]
        includes.add(os.path.relpath(path, SOURCE))
        calls = ', '.join('call(&portix::%s::%s)' % (interface, n)
                          for n in operations(path, interface))
        rows.append('        {0x%s, %d, {%s}},' % (feature_id, kind, calls))
    text = open(TARGET).read()
    text = re.sub(r'(// generated includes begin\n).*?(// generated includes end\n)',
                  lambda m: m.group(1) + ''.join('#include "%s"\n' % i for i in sorted(includes))
                  + m.group(2), text, flags=re.S)
    text = re.sub(r'(        // generated rows begin\n).*?(        // generated rows end\n)',
                  lambda m: m.group(1) + '\n'.join(rows) + '\n' + m.group(2), text, flags=re.S)
    open(TARGET, 'w').write(text)


if __name__ == '__main__':
    main()
