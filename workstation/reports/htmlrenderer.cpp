// The protocol's renderer: reads the XML of the script element "AVProtocol" and draws
// the printable A4 statement with DOM calls, so every text shows literally, in place of
// the same page written out for readers without scripts (htmlstaticpage.cpp). Kept
// readable here and joined into one line when written; every statement ends with ';'
// or '}' and there are no line comments, so the join is safe.
#include "workstation/reports/htmlprotocol.h"

#include <QStringList>

namespace reports {

namespace {

// A missing AV_HEADER or AV_DATA ends StartUp() before "AVPage" is removed, so the static page
// stays on screen. avCaps fixes the columns for the record rows, the sums and the running totals
// alike. A caption ID may list alternatives: for "A|B" avPick takes B when no record has an A
// child but one has B, and falls back to A when neither occurs. Two neighbouring captions of the
// same name share one heading cell with their units below; of three in a row, the third stands
// alone. The first caption marked TOTAL is skipped because the Time column takes its place.
const char *const kScript = R"JS(
function StartUp(){
 var s=document.getElementById("AVProtocol");
 var t=s.text||s.textContent;
 var x;
 if(window.DOMParser){x=new DOMParser().parseFromString(t,"application/xml");}
 else{x=new ActiveXObject("Microsoft.XMLDOM");x.async=false;x.loadXML(t);}
 var h=avOne(x,"AV_HEADER"),d=avOne(x,"AV_DATA");
 if(!h||!d){return;}
 var old=document.getElementById("AVPage");
 if(old){old.parentNode.removeChild(old);}
 var st=document.createElement("style");
 st.appendChild(document.createTextNode("table{font-size:9pt;font-family:Arial,sans-serif;}"));
 document.getElementsByTagName("head")[0].appendChild(st);
 var pg=avEl(document.body,"div",null,"width:210mm;min-height:297mm;padding:10mm;box-sizing:border-box;font-family:Arial,sans-serif;font-size:9pt;");
 var title=avVal(h,"PROTOCOLTYPE")+" ведомость учёта тепловой энергии и теплоносителя за "+avVal(h,"PROTOCOLMONTH");
 if(avOne(h,"TEMPLATENAME")){title+=" на "+avVal(h,"TEMPLATENAME");}
 document.title=title;
 avEl(pg,"div",title,"text-align:center;font-weight:bold;font-size:11pt;");
 avEl(pg,"div","(с "+avVal(h,"DATAFROM")+" по "+avVal(h,"DATATO")+")","text-align:center;margin-bottom:3mm;");
 var ct=avEl(pg,"table",null,"width:100%;border-collapse:collapse;");
 avPairs(ct,[["Потребитель:",avVal(h,"CONSUMER")],["Абонент:",avVal(h,"ABONENT")]]);
 avPairs(ct,[["Адрес потребителя:",avVal(h,"ADDRESS")],["Телефон:",avVal(h,"PHONE")]]);
 avPairs(ct,[["Ответственное лицо:",avVal(h,"RESPONSIBLE")]]);
 var ch=h.getElementsByTagName("CHANNEL");
 var dt=avEl(pg,"table",null,"width:100%;border-collapse:collapse;margin-top:2mm;");
 var dev=[[["Прибор:",avVal(h,"TYPE")],["Сер.номер:",avVal(h,"SERIAL")]],[["Модель:",avVal(h,"MODEL")],["Версия ПО:",avVal(h,"SWVER")]]];
 for(var r=0;r<Math.max(2,ch.length);r++){
  var tr=avPairs(dt,r<2?dev[r]:[]);
  if(r<ch.length){
   var c=ch[r];
   var f=avOne(c,"IMPW")?avVal(c,"IMPW")+" л/имп":avVal(c,"GMIN")+".."+avVal(c,"GMAX")+" м3/ч";
   avEl(tr,"td","Расход "+(r+1)+":","white-space:nowrap;");
   avEl(tr,"td",f+"\u00a0\u00a0ДУ "+avVal(c,"DU")+" мм","font-style:italic;white-space:nowrap;");
  }
 }
 var fl=[];
 if(avOne(h,"VNAME")){fl.push(avVal(h,"VNAME"));}
 if(avOne(h,"QFORMULA")){fl.push("Q="+avVal(h,"QFORMULA"));}
 if(avOne(h,"QFORMULA2")){fl.push("Q2="+avVal(h,"QFORMULA2"));}
 if(avOne(h,"THVCONST")){fl.push("Tхв.дог.="+avVal(h,"THVCONST")+"°C");}
 avEl(pg,"div",fl.join("\u00a0\u00a0\u00a0"),"margin:2mm 0;");
 var recs=avKids(avOne(d,"RECORDS"),"RECORD");
 var sum=avOne(d,"RECORDS_SUM");
 var caps=avCaps(avOne(d,"RECORDS_CAP"),recs);
 var rt=avEl(pg,"table",null,"width:100%;border-collapse:collapse;text-align:center;");
 var r1=avEl(rt,"tr"),r2=avEl(rt,"tr");
 for(var i=0;i<caps.length;i++){
  var pair=i+1<caps.length&&caps[i+1].name==caps[i].name;
  var th=avEl(r1,"th",caps[i].name,avBox);
  if(pair){th.colSpan=2;avEl(r2,"th",caps[i].units,avBox);avEl(r2,"th",caps[i+1].units,avBox);i++;}
  else{avEl(r2,"th",caps[i].units?"["+caps[i].units+"]":"",avBox);}
 }
 for(var k=0;k<recs.length;k++){
  var row=avEl(rt,"tr");
  for(var j=0;j<caps.length;j++){avCell(row,avKid(recs[k],caps[j].id),j==0);}
 }
 var sr=avEl(rt,"tr");
 avEl(sr,"td","Итого:",avBox+"font-weight:bold;");
 for(var j2=1;j2<caps.length;j2++){avEl(sr,"td",avText(avKid(sum,caps[j2].id)),avBox+"text-align:right;");}
 var cn=avKids(avOne(d,"WORKCOUNTERS"),"COUNTER");
 var kt=avEl(pg,"table",null,"border-collapse:collapse;margin-top:3mm;text-align:center;");
 var k1=avEl(kt,"tr"),k2=avEl(kt,"tr"),k3=avEl(kt,"tr");
 avEl(k1,"td","");avEl(k2,"td","T [ч]","text-align:left;");avEl(k3,"td","Q [Гкал]","text-align:left;");
 for(var n=0;n<cn.length;n++){
  avEl(k1,"td",avVal(cn[n],"NAME"),"padding:0 2mm;");avEl(k2,"td",avVal(cn[n],"VALUE"));avEl(k3,"td",avVal(cn[n],"QVALUE"));
  if(n<cn.length-1){var sg=n==0?" =":" +";avEl(k1,"td","");avEl(k2,"td",sg);avEl(k3,"td",sg);}
 }
 var wrap=avEl(pg,"table",null,"width:100%;margin-top:3mm;");
 var wr=avEl(wrap,"tr");
 var tt=avEl(avEl(wr,"td",null,"vertical-align:top;"),"table",null,"border-collapse:collapse;text-align:center;");
 var tc=[];
 for(var q=0;q<caps.length;q++){if(caps[q].total){tc.push(caps[q]);}}
 var t1=avEl(tt,"tr");
 var first=avEl(t1,"th","Нарастающим",avBox);avEl(first,"br");first.appendChild(document.createTextNode("итогом на:"));
 for(var q2=1;q2<tc.length;q2++){avEl(t1,"th",tc[q2].name+(tc[q2].units?" ["+tc[q2].units+"]":""),avBox);}
 var tots=avKids(avOne(d,"TOTALS"),"TOTAL");
 for(var m=0;m<tots.length;m++){
  var to=avEl(tt,"tr");
  avEl(to,"td",avText(avKid(tots[m],"Time")),avBox);
  for(var q3=1;q3<tc.length;q3++){avEl(to,"td",avText(avKid(tots[m],tc[q3].id)),avBox+"text-align:right;");}
 }
 var ti=avEl(tt,"tr");
 avEl(ti,"td","Итого:",avBox+"font-weight:bold;");
 for(var q4=1;q4<tc.length;q4++){avEl(ti,"td",avText(avKid(sum,tc[q4].id)),avBox+"text-align:right;");}
 var nt=avKids(avOne(d,"TOTALS"),"NOTE");
 for(var n2=0;n2<nt.length;n2++){avEl(tt.parentNode,"div",avText(nt[n2]),"margin-top:1mm;");}
 var lg=avEl(avEl(wr,"td",null,"vertical-align:top;padding-left:5mm;"),"table");
 var legend=[["(<)","параметр < min"],["(>)","параметр > max"],["(X)","обрыв датчика"],["(T)","delta_t < min"],["(R)","перезапуск"],["(C)","коррекция часов"],["(#)","электропитание"],["(E)","функц.отказ"]];
 for(var g=0;g<legend.length;g++){var lr=avEl(lg,"tr");avEl(lr,"td",legend[g][0]+"\u00a0"+legend[g][1]);}
 avEl(pg,"div",avVal(h,"DATATO")+"\u00a0Подпись ________________________","margin-top:5mm;");
}
var avBox="border:1px solid #000;padding:0 1mm;";
function avText(e){if(!e){return "";}return e.textContent!==undefined?e.textContent:e.text;}
function avOne(n,tag){if(!n){return null;}var l=n.getElementsByTagName(tag);return l.length?l[0]:null;}
function avVal(n,tag){return avText(avOne(n,tag));}
function avKids(n,tag){var a=[];if(!n){return a;}for(var c=n.firstChild;c;c=c.nextSibling){if(c.nodeType==1&&(tag==null||c.nodeName==tag)){a.push(c);}}return a;}
function avKid(n,tag){var a=avKids(n,tag);return a.length?a[0]:null;}
function avEl(p,tag,txt,css){var e=document.createElement(tag);if(txt!==undefined&&txt!==null){e.appendChild(document.createTextNode(txt));}if(css){e.style.cssText=css;}p.appendChild(e);return e;}
function avPairs(t,pairs){var r=avEl(t,"tr");for(var i=0;i<pairs.length;i++){avEl(r,"td",pairs[i][0],"white-space:nowrap;");avEl(r,"td",pairs[i][1]||"\u00a0","border-bottom:1px solid #000;font-style:italic;width:35%;");}return r;}
function avCell(tr,e,first){var td=avEl(tr,"td",null,avBox+(first?"text-align:center;":"text-align:right;"));if(e){var er=avVal(e,"ERRORS");if(er){avEl(td,"b",er,"float:left;");}td.appendChild(document.createTextNode(avVal(e,"VALUE")));}return td;}
function avPick(id,recs){var alt=id.split("|");for(var a=0;a<alt.length;a++){for(var r=0;r<recs.length;r++){if(avKid(recs[r],alt[a])){return alt[a];}}}return alt[0];}
function avCaps(cap,recs){var out=[];var ps=avKids(cap,"PARAMETER");for(var i=0;i<ps.length;i++){out.push({id:avPick(avVal(ps[i],"ID"),recs),name:avVal(ps[i],"NAME"),units:avVal(ps[i],"UNITS"),total:avVal(ps[i],"TOTAL")=="1"});}return out;}
)JS";

} // namespace

// The script must be evaluated to its end before StartUp() is called: function declarations are
// hoisted, but avBox gets its value only when its own line runs, and until then the cell styles
// would begin with "undefined". avOne and avVal find the first descendant of a tag at any depth,
// while avKids and avKid look at direct children only; records and their cells go through the
// latter, so a tag nested deeper is not taken for a column. A missing element gives null, an empty
// list or empty text, so an absent section draws as blank cells or no rows.
QString htmlRendererScript()
{
    QStringList parts;
    // trimmed() strips both ends of each line, so a string inside the script must not run over a
    // line end, and no line may rely on a space at its start or end: "return" at the end of one
    // line and "x;" on the next would become "returnx;".
    for (const QString &line : QString::fromUtf8(kScript).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            parts << line.trimmed();
    // Nothing is put between the pieces: "var x;" and "if(window.DOMParser)" become "var
    // x;if(window.DOMParser)". With the line ends gone, the browser inserts no semicolons by
    // itself. A closing brace is enough after a block or a function declaration, but a function
    // expression assigned to a variable would need its own ';' before the next statement.
    return parts.join(QString());
}

} // namespace reports
