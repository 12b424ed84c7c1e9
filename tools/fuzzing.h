#pragma once

#include <QByteArray>
#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

// What every fuzzer is told: --mutants N, --seed S (the mutations repeat for
// one seed), --keep DIR (where mutants that broke something go; made here).
struct FuzzOptions
{
    int mutants = 0;
    quint32 seed = 1;
    QString keep;
};

inline FuzzOptions fuzzOptions(const QStringList &args, int mutants)
{
    const auto valueOf = [&](const QString &flag, const QString &fallback) {
        const int at = int(args.indexOf(flag));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    FuzzOptions options;
    options.mutants = valueOf(QStringLiteral("--mutants"), QString::number(mutants)).toInt();
    options.seed = valueOf(QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
    options.keep = valueOf(QStringLiteral("--keep"), QString());
    if (!options.keep.isEmpty())
        QDir().mkpath(options.keep);
    return options;
}

// The mutations the fuzzers make of sound input: bits flipped, bytes with a
// meaning, size fields made huge or tiny, stretches inserted, deleted,
// repeated or cut, runs of one byte. Reproducible from its seed.
class Mutator
{
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    int below(int n) { return n <= 0 ? 0 : int(m_random.bounded(quint32(n))); }

    QByteArray mutate(QByteArray bytes)
    {
        const int steps = 1 + below(8);
        for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
            const int at = below(int(bytes.size()));
            switch (below(8)) {
            case 0: // flip a bit
                bytes[at] = char(bytes[at] ^ (1 << below(8)));
                break;
            case 1: { // a byte with a meaning
                static const char values[] = {'\0', '\x01', '\x7F', '\x80', '\xFF', '\xFE'};
                bytes[at] = values[below(int(sizeof values))];
                break;
            }
            case 2: { // a size field made huge, tiny or off by a little
                const int from = qMin(at, int(bytes.size()) - 4);
                const quint32 sizes[] = {0, 1, 7, 8, 0x7F7F7F7F, 0xFFFFFFFF, quint32(bytes.size()), quint32(below(100000))};
                const quint32 value = sizes[below(int(sizeof sizes / sizeof sizes[0]))];
                for (int b = 0; b < 4 && from + b >= 0 && from + b < bytes.size(); ++b)
                    bytes[from + b] = char(value >> (8 * (below(2) ? b : 3 - b)));
                break;
            }
            case 3: { // random bytes inserted
                QByteArray insert(1 + below(64), '\0');
                for (char &c : insert)
                    c = char(below(256));
                bytes.insert(at, insert);
                break;
            }
            case 4: // a stretch deleted
                bytes.remove(at, 1 + below(64));
                break;
            case 5: { // a stretch repeated
                const QByteArray piece = bytes.mid(at, 1 + below(256));
                bytes.insert(below(int(bytes.size())), piece);
                break;
            }
            case 6: // truncated
                bytes.truncate(at);
                break;
            default: { // a run of one byte
                const int length = qMin(1 + below(32), int(bytes.size()) - at);
                const char c = char(below(2) ? 0xFF : 0x00);
                for (int b = 0; b < length; ++b)
                    bytes[at + b] = c;
                break;
            }
            }
        }
        return bytes;
    }

private:
    QRandomGenerator m_random;
};
