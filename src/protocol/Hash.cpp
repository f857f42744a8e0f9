/*
 * Encodes a text by swapping its characters between two rows of a fixed table, and decodes it
 * again. Encrypt draws two different rows and leaves the work to encryptWith, which puts a marker
 * for each row around the translated text. decrypt reads the rows from those markers and runs the
 * same Translate in the opposite direction, so no other state is needed to reverse a code.
 */
#include "Hash.h"

#include "MFunStr.h"

#include <random>

// Generated once and fixed for good: the host reverses codes with the same rows.
// clang-format off
const std::array<const char*, kCipherRowCount> kCipherRows = {
    "<j'bRJ*]X,o_\\`k=qUl>~!W}p/KLiVSdH-)4EAP.8vu&2[fM3a+nDNZ|t(Yh7C$;G\?g#1@5e{sz9mF6B0rI:xTcy wOQ%\"",
    "82t1sZ<a*XC$Tp(K.k\?gj!_D #|;xV5NOdw~>6brR7v4F%yU[IE])\\HlYu,zBc`9hinmL\"0+JAP/f{Q}&SGe@-3:q'W=Mo",
    "XFgD<x:|'#`P%\\]hQopm.bMY\?V>\"05luaZA_jJ/zE[$7rRI&fK*;Nitn8qO!3Tw4) ,}ck6C1SH{G2vB~(Lse@-+9U=dWy",
    "&YSD+ym5/Nwie=FW3@xLrT_;G*V:nQ~c'\\gZf4-v6|zH)01K$#8%\"pI\?k.7h{s9JXq}RUjMC![A<,d2E `lb(atOouPB]>",
    ")iZ#:bR13c-d&hFxYpGk\?>$ {T,._70S|~frXj6A+E]w[yo%U\\IgQ4Oz9aP@CeW!snt\"M<`m*58;JHD}LK2NuVqv'l=B/(",
    "e(4@0#MQrW)>F]R7~5TlJOUqDZ89$b,`AIo1!P&s.x=/[\?-futVm{EpdiK}z\"n2*%YC\\XBw3Nv6<'gGaL S|k:jyH;c+_h",
    "'~\?y[|WqTX>k0*+c4nt7x]ZhGl{_eF65w#rOYoi:BM<28Q`Sjz&V9Dpmb1;\"A)KfN/L%gs-}J(Ev@P\\R$ =3Hd,Ca!.UIu",
    "%LljwXvFo$B\\sbaTiHc~qVp4@/N<]5y-kg=,Yn7\"WC;\?P_!(f#O}exQU)t'RJDru*m>K6:80MhAE&2[3z{|`+Gd.SI9 Z1",
    "f(`u>iZo!#X*WU4M0n=}Q$;|ktH+Y5x%w]P7\?.eCr,S[O8{JcR&\\DVL2sAE'g)G\"jpN_qmhyIa<FT Kz/3-b1l9~:Bv6@d",
    "Udpg7\\nz)|%_.T/t&~v5Ies}jR=l\"hDxLq#-OZV+<fMQPX!>43GH(@obm*`W{9Akw2F8ucC'J0]NYS1\?E6$ [,KBr:ya;i",
    "VtZg,\\4~6F=_m}H*f{CX28;(G:/r`BTI7\"nc[l'KNa-9M3w%vkz|e.)Y uL1p]hxs>SR+A\?P0W@&O!j<UJi$b5dDQo#qEy",
    "_Q#Oni$>HWpsUthwS9`\"2A3zPF-*'J].uZ~l4or}Tc[ kj;%Ce\\7VD,06G{bEB!=YR@&m+yL8N|a:(1KM)vxd<If5Xq/\?g",
    "xc\\#e;S2i\"%X)JYp16\?Om tUZu3l8dv},Nza`:&DFb~rBsI|f7h'[Rj*A!4g{=MGPw-k(5/.oK@qCLyT<]+H>9$n0EWV_Q",
    "G5Yfa&*nTV#Ju;03}.HZN_$s6/:rWtqmQK\"Dw(oeh\\{P'z`bk<yM|EcOvpF1)i =8d2U~%,S\?7gC9]4X@[LAR-+j!xI>lB",
    "lb59]eTxchu,17;JmD!SfPZyt{o\"F#vRs4w$nHj\?V&6=%}C_<dEIQaBq|r'*@>g`\\G~:Kk8W-i[.+pOAU2(/M)L3NY X0z",
    "p`|o@bJS*r0U)B%'>8f_4CFG[ud$I\?/M3~!-PZm\\tR&xDa<A\"QKg,w1v}T;6V(ENnWY#li]7Ls5 c2kz+O9eHj=yX:.h{q",
    "xa@%YW9gv-F\\5<k ~3.qN[oV]ebw'd+cQ/M#,)z=0D4PU:LR\?GiIjS2fh$(1;T`tm*l!&K}BHnA6pOC_Eyur8XZ7|s>\"{J",
    "{0Ik(*P\?;l28 v#)%Q_'G1i>\\DSeWo3g~@/`Rcr\"|&:YLCjdtymN9uUK+!<.hz7x4Jfnp-,sZA$[BH=6}OXbM]aqFw5TEV",
    "lHkgeLEfwtD5!;z[u-Piaq@Xn24IF\?%)(:_}v=<6>d\"|bY0\\C]3+JK`pQ7.jTR89Z#oNAsWUV/,{y*S$hr~'&cOGMB xm1",
    "t)61r,Q%Ob`|nF_Vdy\"ua0KRjps.}i(T'Wo/AHU~P2N@E$g\\!Yh\?=8+{w][MS> IJZ;7fG#:kel4vx3D-XL5<zqCc9*Bm&",
};
// clang-format on

namespace {

constexpr char kFirstMarker = ' ';

int markerRow(char marker) {
    // Gives 0 for the space and 19 for "3"; characters below the space give a negative number,
    // which decrypt rejects.
    return static_cast<unsigned char>(marker) - static_cast<unsigned char>(kFirstMarker);
}

// One generator per thread, seeded once from the system's entropy source, so that two codes
// encrypted in quick succession do not repeat their rows.
std::mt19937& generator() {
    // Being thread_local, the engine needs no lock when several threads encrypt.
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

} // namespace

// The result is two characters longer than plain. Characters missing from the rows, such as the
// caret, pass through Translate unchanged. With a = 0 and b = 19 the text stands between a space
// and a "3".
std::string encryptWith(const std::string& plain, int a, int b) {
    std::string encrypted;
    encrypted.reserve(plain.size() + 2);
    encrypted += static_cast<char>(kFirstMarker + a);
    // The checked at() is what turns a row outside the table into std::out_of_range.
    encrypted += Translate(plain, kCipherRows.at(static_cast<std::size_t>(a)),
                           kCipherRows.at(static_cast<std::size_t>(b)));
    encrypted += static_cast<char>(kFirstMarker + b);
    return encrypted;
}

std::string Encrypt(const std::string& plain) {
    // Both bounds are included, hence the - 1.
    std::uniform_int_distribution<int> row(0, kCipherRowCount - 1);
    const int a = row(generator());
    int b = row(generator());
    // Draws again until the rows differ, since translating a row to itself would leave the text
    // readable.
    while (b == a)
        b = row(generator());
    return encryptWith(plain, a, b);
}

std::string decrypt(const std::string& encrypted) {
    // Two markers are the least a code can have; exactly two decode to an empty text.
    if (encrypted.size() < 2)
        return encrypted;
    const int a = markerRow(encrypted.front());
    const int b = markerRow(encrypted.back());
    // Both markers are checked here because the row lookups below use the unchecked operator[].
    if (a < 0 || a >= kCipherRowCount || b < 0 || b >= kCipherRowCount)
        return encrypted;
    // Row b comes first: the characters between the markers belong to row b, and their positions
    // there lead back to row a.
    return Translate(encrypted.substr(1, encrypted.size() - 2), kCipherRows[static_cast<std::size_t>(b)],
                     kCipherRows[static_cast<std::size_t>(a)]);
}
